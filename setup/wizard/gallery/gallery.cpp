#include "wizard/gallery/gallery.h"

#include "app/setup_app.h"
#include "env/env_text.h"
#include "machine/paths.h"
#include "printers/printer_search.h"
#include "profile/text.h"
#include "sim_process.h"
#include "ui/forwarding_ui_port.h"
#include "wizard/page_kinds.h"
#include "wizard/pages/search_page.h"
#include "wizard/pages/set_printer_pages.h"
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

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr int kExposeWaitMs = 5000;
constexpr int kPaintSettleMs = 300;
constexpr int kSearchWaitMs = 10000;

// The package's sample helpers a gallery package lacks come from the build,
// so that the network pages search as they do in an installation.
const char* const kHelperFiles[] = {"ZnNetMan.dll", "Setip.dll"};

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
        // The port pages' search outlives the wizard's pages that use it.
        CPrinterSearch printerSearch(app.Env(), app.Network());
        CWizard wizard(app.Env(), app.Commands());
        wizard.Context().installRun = &app.InstallRun();
        wizard.Context().printers = &app.Printers();
        wizard.Context().network = &app.Network();
        wizard.Context().printerSearch = &printerSearch;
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
                    page->PreparePage();
                    wizard.resize(page->PageRect().size());
                    page->move(0, 0);
                    const bool entered = ShowsWhatItFinds(*page) && Enter(*page);
                    if (surface_ == GallerySurface::Screen) {
                        page->setEnabled(true);
                        page->show();
                        Save(section, ScreenPicture(wizard));
                    } else {
                        Save(section, Picture(*page));
                    }
                    if (entered)
                        page->LeavePage();
                    page->hide();
                }
            wizard.hide();
        }
        app.UiPort().SetTarget(nullptr);
        return status;
    }

    std::vector<GalleryPicture> pictures;

private:
    // The pages that list what the run finds (network printers, the
    // printers to name) are entered, so that they show their lists as a
    // user meets them; the other pages are drawn as the frame would show
    // them, prepared but not entered, so that none starts its work.
    static bool ShowsWhatItFinds(CWizardPage& page)
    {
        return dynamic_cast<CSearchPage*>(&page) || dynamic_cast<CSetPrinterPage*>(&page);
    }

    // Enters the page and waits for its search to end (the searching
    // window shows meanwhile and goes with the result).
    static bool Enter(CWizardPage& page)
    {
        if (!page.EnterPage({}))
            return false;
        auto* search = dynamic_cast<CSearchPage*>(&page);
        QDeadlineTimer deadline(kSearchWaitMs);
        while (search && search->IsWaiting() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
        return true;
    }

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
    const fs::path& dir() const { return dir_; }
    RootFor(const RootFor&) = delete;
    RootFor& operator=(const RootFor&) = delete;

private:
    fs::path dir_;
    std::optional<std::string> saved_;
};

// The simulated network printer that the network pages find, on a
// loopback address, and the search settings that lead the package's
// network helpers to it. Without it (no loopback socket allowed) the
// pages are drawn as the search leaves them, and the output says so.
class SimulatedNetwork {
public:
    explicit SimulatedNetwork(const fs::path& jobs) : jobs_(jobs), printer_(NETPRINTER_SIM, jobs, {"--name", "LX-200 Office"})
    {
        if (!printer_.running())
            std::printf("wizard-gallery: the simulated network printer did not start (%s); the network pages "
                        "show no printer\n",
                        printer_.whyNot().c_str());
    }
    ~SimulatedNetwork()
    {
        printer_.stop(5);
        std::error_code ignored;
        fs::remove_all(jobs_, ignored);
    }
    SimulatedNetwork(const SimulatedNetwork&) = delete;
    SimulatedNetwork& operator=(const SimulatedNetwork&) = delete;

    // The machine root's search settings: the printer's address only, no
    // DNS-SD, short waits.
    void SearchSettingsIn(const fs::path& root) const
    {
        std::ofstream settings(root / "network-search");
        if (printer_.running())
            settings << "address " << printer_.address() << "\nraw-port " << printer_.rawPort() << "\ninfo-port "
                     << printer_.infoPort() << "\n";
        settings << "timeout-ms 500\ndns-sd off\n";
    }

private:
    fs::path jobs_;
    SimulatedPrinter printer_;
};

// The package as the gallery runs it: the package itself when its data
// folder holds the network helpers, else a folder of links to its files
// with the helpers of the build beside them (the package is never written).
class PackageWithHelpers {
public:
    PackageWithHelpers(const fs::path& package, const fs::path& mirror) : folder_(package)
    {
        const fs::path data = package / "data";
        const fs::path helpers = GALLERY_HELPERS_DIR;
        std::vector<std::string> missing;
        for (const char* helper : kHelperFiles)
            if (!fs::exists(data / helper) && fs::exists(helpers / helper))
                missing.emplace_back(helper);
        std::error_code error;
        if (missing.empty() || !fs::is_directory(data, error))
            return;
        fs::remove_all(mirror, error);
        fs::create_directories(mirror / "data", error);
        for (const fs::directory_entry& entry : fs::directory_iterator(package, error))
            if (entry.path().filename() != "data")
                fs::create_symlink(fs::absolute(entry.path()), mirror / entry.path().filename(), error);
        for (const fs::directory_entry& entry : fs::directory_iterator(data, error))
            fs::create_symlink(fs::absolute(entry.path()), mirror / "data" / entry.path().filename(), error);
        for (const std::string& helper : missing)
            fs::create_symlink(helpers / helper, mirror / "data" / helper, error);
        mirror_ = mirror;
        folder_ = mirror;
    }
    ~PackageWithHelpers()
    {
        std::error_code ignored;
        if (!mirror_.empty())
            fs::remove_all(mirror_, ignored);  // the links, never what they lead to
    }
    PackageWithHelpers(const PackageWithHelpers&) = delete;
    PackageWithHelpers& operator=(const PackageWithHelpers&) = delete;

    const fs::path& folder() const { return folder_; }

private:
    fs::path folder_;
    fs::path mirror_;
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
    std::vector<GalleryPicture> all;
    {
        const PackageWithHelpers runPackage(package, output / "roots" / "package");
        const SimulatedNetwork network(output / "roots" / "printer-jobs");
        const std::string programPath = machine::ToWindowsPath(fs::absolute(runPackage.folder()) / "setup");
        for (const std::string& language : LanguagesOf(output, programPath)) {
            const RootFor root(output / "roots" / language);
            network.SearchSettingsIn(root.dir());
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
    }
    std::error_code ignored;
    fs::remove(output / "roots", ignored);
    return all;
}
