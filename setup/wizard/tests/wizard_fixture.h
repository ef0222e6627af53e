// A machine root of its own per test with a small package in C:\pkg, the
// environment and interpreter over it, and the wizard with its UI port,
// all on the offscreen platform. Pages are clicked with QTest.
#pragma once

#include "commands/cmd_operator.h"
#include "env/install_env.h"
#include "log/log.h"
#include "log/testing/log_entries.h"
#include "machine/paths.h"
#include "machine/testing/temp_root.h"
#include "ui/forwarding_ui_port.h"
#include "wizard/qt_ui_port.h"
#include "wizard/wizard.h"
#include "wizard/wizard_page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

// What a modal box showed when the test answered it.
struct ShownBox {
    bool shown = false;
    QString title;
    QString text;
    QString first;   // the text of button 1079 (or the first button)
    QString second;  // the text of button 1080, empty when hidden
    Qt::LayoutDirection direction = Qt::LeftToRight;
    QSize size;
};

class WizardTest : public ::testing::Test {
protected:
    static constexpr const char* kProgram = "C:\\pkg\\setup";

    void SetUp() override { log_ = std::make_unique<CLog>(); }
    void TearDown() override
    {
        ForgetQuit();
        port_.SetTarget(nullptr);
        qtPort_.reset();
        wizard_.reset();
        commands_.reset();
        env_.reset();
        log_.reset();
    }

    // Documents, folders and addresses go to a recording opener: each one
    // opened becomes a line of a file in the root.
    void RecordOpenedTargets()
    {
        const std::string opener = (root_.dir() / "opener.sh").string();
        std::ofstream(opener) << "#!/bin/sh\necho \"$1\" >> '" << OpenedRecord().string() << "'\n";
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
        setenv("KORVANE_OPENER", opener.c_str(), 1);
    }

    std::filesystem::path OpenedRecord() const { return root_.dir() / "opened.txt"; }

    // The first target opened, waiting up to two seconds for the opener.
    std::string FirstOpenedTarget()
    {
        for (int i = 0; i < 200 && !std::filesystem::exists(OpenedRecord()); ++i)
            QTest::qWait(10);
        unsetenv("KORVANE_OPENER");
        std::ifstream in(OpenedRecord());
        std::string line;
        std::getline(in, line);
        return line;
    }

    static void WriteFile(const std::string& windowsPath, const std::string& text)
    {
        const std::filesystem::path host = machine::ToHostPath(windowsPath);
        std::filesystem::create_directories(host.parent_path());
        std::ofstream(host, std::ios::binary) << text;
    }

    // The package: its configure file, lines of its OPTION section and of
    // the string file's MESSAGES, and further sections of its data file.
    void Start(const std::string& configure, const std::string& options = {},
               const std::string& messages = {}, const std::string& data = {})
    {
        WriteFile("C:\\pkg\\setup.dat",
                  "[PROGRAM_INFO]\nMFG=Korvane\nMDL=KV-100\nVIDPID=VID_1234&PID_0001\nPROGRAM_NAME=KV Installer\n"
                  "[OS_DEFINE]\n0X00020602.64=W10\n" + data + "\n[OPTION]\n" + options);
        WriteFile("C:\\pkg\\data\\zninst.zni", configure);
        WriteFile("C:\\pkg\\data\\zninst.cmd", "[END]\n");
        WriteFile("C:\\pkg\\data\\String\\Lang_EN.str", "[MESSAGES]\n" + messages);
        env_ = std::make_unique<CInstallEnv>(*log_, port_);
        ASSERT_TRUE(env_->Initialize(kProgram));
        commands_ = std::make_unique<CCmdOperator>(*env_, port_);
        wizard_ = std::make_unique<CWizard>(*env_, *commands_);
        qtPort_ = std::make_unique<CQtUiPort>(*wizard_);
        port_.SetTarget(qtPort_.get());
    }

    bool Run(const char* type, const char* param1 = nullptr)
    {
        const bool result = commands_->RunCommand(type, param1);
        ProcessEvents();
        return result;
    }

    // A run that ended asked the application to leave its event loop, and
    // without a loop running Qt keeps that request for the next modal box;
    // a loop that ends at once takes it.
    static void ForgetQuit()
    {
        QTimer::singleShot(0, []() { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }

    static void ProcessEvents()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    CWizardPage* Current() const { return wizard_->GetCurrentPage(); }
    std::string CurrentSection() const { return Current() ? Current()->SectionName() : "<none>"; }

    template <typename T = QWidget>
    T* Control(const char* name) const
    {
        return Current() ? Current()->findChild<T*>(QString::fromUtf8(name)) : nullptr;
    }

    // A check box or radio button takes clicks on its box and label only.
    static QPoint ClickPoint(const QWidget& widget)
    {
        if (widget.inherits("QCheckBox") || widget.inherits("QRadioButton"))
            return QPoint(8, widget.height() / 2);
        return widget.rect().center();
    }

    static void Click(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, ClickPoint(*widget));
        ProcessEvents();
    }

    // Answers the next modal box with the button of that id ("1079",
    // "1080", or a system box's button text), and tells what it showed.
    static std::shared_ptr<ShownBox> AnswerNextBox(const QString& button)
    {
        auto seen = std::make_shared<ShownBox>();
        auto poll = std::make_shared<std::function<void()>>();
        *poll = [seen, button, poll]() {
            QWidget* box = QApplication::activeModalWidget();
            if (!box) {
                QTimer::singleShot(5, *poll);
                return;
            }
            seen->shown = true;
            seen->title = box->windowTitle();
            seen->text = box->accessibleDescription();
            seen->direction = box->layoutDirection();
            seen->size = box->size();
            if (auto* first = box->findChild<QAbstractButton*>(QStringLiteral("1079")))
                seen->first = first->text();
            if (auto* second = box->findChild<QAbstractButton*>(QStringLiteral("1080")))
                seen->second = second->isVisibleTo(box) ? second->text() : QString();
            for (QAbstractButton* candidate : box->findChildren<QAbstractButton*>())
                if (candidate->objectName() == button || QString(candidate->text()).remove(QLatin1Char('&')) == button) {
                    candidate->click();
                    return;
                }
            ADD_FAILURE() << "no button " << button.toStdString() << " in the box";
            box->close();
        };
        QTimer::singleShot(0, *poll);
        return seen;
    }

    static bool Logged(const std::string& line) { return LogHasEntry("wizard_tests", line); }

    TempRoot root_;
    std::unique_ptr<CLog> log_;
    CForwardingUiPort port_;
    std::unique_ptr<CInstallEnv> env_;
    std::unique_ptr<CCmdOperator> commands_;
    std::unique_ptr<CWizard> wizard_;
    std::unique_ptr<CQtUiPort> qtPort_;
};
