#pragma once
// The console window offscreen with fake services and its own settings file in a temporary folder.
#include "ranging/mainwindow.h"
#include "support/fakes.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

class ConsoleWindowTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    FakeSerialPort port;
    FakeProbe probe;
    FakeTick tick;
    FakeClock clock;
    FakeSounds sounds;
    FakeDialogs dialogs;
    QString settingsPath = dir.filePath(QStringLiteral("Zelvor.INI"));
    std::unique_ptr<TfrmMain> window;

    ~ConsoleWindowTest() override { window.reset(); }

    ConsoleServices services() { return {port, probe, tick, clock, sounds, dialogs, settingsPath}; }

    TfrmMain& create()
    {
        window.reset();  // one window at a time: each takes the port's packets
        window = std::make_unique<TfrmMain>(services());
        return *window;
    }

    // Waits out the frames in which the window shows what readings and commands changed: up to two
    // of the labels' 50 ms intervals.
    static void waitForFrames() { QTest::qWait(150); }

    // Creation and the show sequence, as the program starts.
    TfrmMain& start()
    {
        create();
        window->FormShow();
        QApplication::processEvents();
        return *window;
    }

    void writeSettings(const QByteArray& bytes)
    {
        QFile file(settingsPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QByteArray settingsBytes() const
    {
        QFile file(settingsPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The non-empty lines of the settings file, in order.
    QList<QByteArray> settingsLines() const
    {
        QList<QByteArray> lines;
        for (const QByteArray& line : settingsBytes().split('\n')) {
            const QByteArray trimmed = line.trimmed();
            if (!trimmed.isEmpty()) lines << trimmed;
        }
        return lines;
    }
};
