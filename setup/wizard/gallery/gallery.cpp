#include "wizard/gallery/gallery.h"

#include "app/setup_app.h"
#include "env/env_text.h"
#include "machine/paths.h"
#include "profile/text.h"
#include "ui/forwarding_ui_port.h"
#include "wizard/page_kinds.h"
#include "wizard/progress_window.h"
#include "wizard/qt_ui_port.h"
#include "wizard/wizard.h"
#include "wizard/wizard_page.h"
#include "wizard/wizard_run.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QScreen>
#include <QWindow>

#include <cstdlib>
#include <optional>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr int kExposeWaitMs = 5000;
constexpr int kPaintSettleMs = 300;

// The language ids of the package ([PROGRAM_LANG_INFO] of the data file:
// "0x0409 = English" ...).
std::vector<std::string> PackageLanguages(const CInstallEnv& env)
{
    std::vector<std::string> lines;
    env.DataProfile().GetKeyList("PROGRAM_LANG_INFO", lines);
    std::vector<std::string> ids;
    for (const std::string& line : lines)
        ids.emplace_back(profile_text::Trim(std::string_view(line).substr(0, line.find('=')), " \t", " \t"));
    return ids;
}

std::vector<std::string> DialogSections(const CInstallEnv& env)
{
    std::string names;
    env.ConfigureProfile().GetSectionList(names);
    std::vector<std::string> sections;
    std::istringstream words(names);
    for (std::string name; words >> name;)
        if (FindPageKind(name))
            sections.push_back(name);
    return sections;
}

QImage Picture(QWidget& window)
{
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.setEnabled(true);
    window.show();
    QCoreApplication::processEvents();
    return window.grab().toImage();
}

// The window as the display shows it, once the window system has put it
// on the screen and it has painted.
QImage ScreenPicture(QWidget& window)
{
    window.setEnabled(true);
    window.show();
    window.raise();
    window.activateWindow();
    QDeadlineTimer deadline(kExposeWaitMs);
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QElapsedTimer painted;
    painted.start();
    while (painted.elapsed() < kPaintSettleMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    return screen->grabWindow(window.winId()).toImage();
}

// One language: the installer's start-up up to its first page, then every
// dialog section of the configure file drawn on its own.
class LanguageRun {
public:
    LanguageRun(const fs::path& output, GallerySurface surface) : output_(output), surface_(surface) {}

    int Draw(CSetupApp& app)
    {
        CWizard wizard(app.Env(), app.Commands());
        wizard.Context().installRun = &app.InstallRun();
        CQtUiPort port(wizard);
        app.UiPort().SetTarget(&port);
        const int status = app.PrepareWizard(ProcessWizardEvents);
        if (status == kExitSuccess) {
            rightToLeft_ = app.Env().Options().rightAlign;
            language_ = app.Env().Language().abbreviation;
            wizard.SetRightToLeft(rightToLeft_);
            if (wizard.ShowProgressWindow("INIT_WINDOW")) {
                Save("INIT_WINDOW", PictureOf(*wizard.ProgressWindow()));
                wizard.CloseProgressWindow();
            }
            for (const std::string& section : DialogSections(app.Env()))
                if (CWizardPage* page = wizard.Page(wizard.FindOrAddPage(section))) {
                    // Drawn as the frame would show it, prepared but not entered.
                    page->PreparePage();
                    wizard.resize(page->PageRect().size());
                    page->move(0, 0);
                    if (surface_ == GallerySurface::Screen) {
                        page->setEnabled(true);
                        page->show();
                        Save(section, ScreenPicture(wizard));
                    } else {
                        Save(section, Picture(*page));
                    }
                    page->hide();
                }
            wizard.hide();
        }
        app.UiPort().SetTarget(nullptr);
        return status;
    }

    std::vector<GalleryPicture> pictures;

private:
    QImage PictureOf(QWidget& window) const
    {
        return surface_ == GallerySurface::Screen ? ScreenPicture(window) : Picture(window);
    }

    void Save(const std::string& section, const QImage& image)
    {
        const fs::path folder = output_ / language_;
        fs::create_directories(folder);
        const fs::path file = folder / (section + ".png");
        image.save(QString::fromStdString(file.string()));
        pictures.push_back({language_, rightToLeft_, section, file, image});
    }

    fs::path output_;
    GallerySurface surface_;
    std::string language_;
    bool rightToLeft_ = false;
};

// A machine root of its own for each run, below the output folder and
// removed after it.
class RootFor {
public:
    explicit RootFor(const fs::path& dir) : dir_(dir)
    {
        fs::remove_all(dir);
        fs::create_directories(dir);
        const char* old = std::getenv("KORVANE_ROOT");
        saved_ = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("KORVANE_ROOT", dir.c_str(), 1);
    }
    ~RootFor()
    {
        if (saved_)
            setenv("KORVANE_ROOT", saved_->c_str(), 1);
        else
            unsetenv("KORVANE_ROOT");
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    RootFor(const RootFor&) = delete;
    RootFor& operator=(const RootFor&) = delete;

private:
    fs::path dir_;
    std::optional<std::string> saved_;
};

std::vector<std::string> LanguagesOf(const fs::path& output, const std::string& programPath)
{
    const RootFor root(output / "roots" / "languages");
    CSetupApp app;
    if (!app.Env().Initialize(programPath))
        return {};
    return PackageLanguages(app.Env());
}

}  // namespace

std::vector<GalleryPicture> RenderGallery(const fs::path& package, const fs::path& output, GallerySurface surface)
{
    const std::string programPath = machine::ToWindowsPath(fs::absolute(package) / "setup");
    std::vector<GalleryPicture> all;
    for (const std::string& language : LanguagesOf(output, programPath)) {
        const RootFor root(output / "roots" / language);
        LanguageRun run(output, surface);
        auto app = std::make_unique<CSetupApp>();
        app->SetWizardRunner([&run](CSetupApp& setup) { return run.Draw(setup); });
        app->ExitInstance(app->InitInstance(programPath, "setup /L " + language));
        // English and the right-to-left languages; the others look like English.
        for (GalleryPicture& picture : run.pictures) {
            if (picture.language == "EN" || picture.rightToLeft) {
                all.push_back(std::move(picture));
                continue;
            }
            std::error_code ignored;
            fs::remove(picture.file, ignored);
            fs::remove(picture.file.parent_path(), ignored);  // once empty
        }
    }
    std::error_code ignored;
    fs::remove(output / "roots", ignored);
    return all;
}
