// Temporary: the link handlers are written on another branch; these keep the window building.
#include "ranging/mainwindow.h"

void TfrmMain::ApdDataPacket1StringPacket(const QByteArray&) {}
void TfrmMain::ProcessReading(const QByteArray&) {}
void TfrmMain::AppendToLastLine(const QString&) {}
void TfrmMain::btnOneDataClick() {}
void TfrmMain::btnAutoDataClick() {}
void TfrmMain::btnOpenLaserClick() {}
void TfrmMain::BitBtn2Click() {}
void TfrmMain::rdoMeasureClick() {}
void TfrmMain::Timer_WatchStateTimer() {}
void TfrmMain::FindModule(const QString&) {}
bool TfrmMain::TryComPort(const QString&) { return false; }
void TfrmMain::BitBtn1Click() {}
QString TfrmMain::dateTimeNow() { return QString(); }
void TfrmMain::sendMeasureCommandGuarded() {}
