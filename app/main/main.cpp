// qst-control: the Tavrin QST Control editor. The only caller of the back ends' install
// functions: the XML parser, the MIDI systems, the window port, the assertion dialog and the
// USB listener are chosen here, and everything else talks to them through the interfaces.
#include <gtk/gtk.h>

#include <fontconfig/fontconfig.h>
#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "app/QSTUtilityAppShell.h"
#include "app/QSTUtilityAppStartup.h"
#include "app/QSTUtilityMIDIChoice.h"
#include "app/QSTUtilityProgramDialogs.h"
#include "app/QSTUtilitySettingKeys.h"
#include "app/QSTUtilitySingleInstance.h"
#include "app/QSTUtilityStartOptions.h"
#include "app/QSTUtilityStrings.h"
#include "app/QSTUtilityTexts.h"
#include "app/QSTUtilityVerboseTrace.h"
#include "app/TvPrefStorage.h"
#include "app/TvUSBDeviceNotify.h"
#include "app/editor/QSTUtilityEditorViewFactory.h"
#include "app/editor/QSTUtilityGUI.h"
#include "app/gtk/QSTUtilityAcceleratorsGtk.h"
#include "app/gtk/QSTUtilityHandOverServerGtk.h"
#include "app/gtk/QSTUtilityInstanceMessageGtk.h"
#include "app/gtk/QSTUtilityMainWindowGtk.h"
#include "app/gtk/QSTUtilityShowMainWindowGtk.h"
#include "app/gtk/QSTUtilitySleepListenerGtk.h"
#include "app/gtk/QSTUtilitySplashGuardGtk.h"
#include "app/udev/TvUSBDeviceMonitorUdev.h"
#include "app/x11/QSTUtilitySplashWindow.h"
#include "device/QSTPatch.h"
#include "midi/TvMIDISys.h"
#include "midi/alsa/TvMIDISys_ALSA.h"
#include "midi/jack/TvMIDISys_JACK.h"
#include "support/TvFileSystem.h"
#include "support/TvModuleVersion.h"
#include "support/TvVersion.h"
#include "support/expat/TvXMLParserExpat.h"
#include "support/gtk/TvAssertionPresenterGtk.h"
#include "support/gtk/TvDialogBackendGtk.h"
#include "support/gtk/TvShellOpenGtk.h"
#include "xg/XGImage.h"
#include "xg/XGImageDB.h"
#include "xg/cairo/XGDrawContextCairo.h"
#include "xg/gtk/XGWindowPortGtk.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// --help and --version answer without a display, before GTK looks at the command line.
bool AnswerInformationOptions(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            break;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kQSTUtilityUsage, stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf(
                "qst-control %s\n",
                FormatVersion(QSTPatch::ProgramVersion(), kTvVersionDropZeroBuildNoLetter).CStr());
            return true;
        }
    }
    return false;
}

// Reading the font configuration and its caches, and loading the fonts, is most of what drawing
// the first text costs; GTK's start and ours need no fonts, so it runs beside them: the fonts
// the view draws with are loaded, with the glyphs of most of its texts.
void WarmUpFonts() {
    XGDrawContextCairo::WarmUpFontsAhead(QSTUtilityGUI::FontsOfView(), QSTUtilityGUI::kFontSample,
                                         [] { return FcInit() != FcFalse; });
}

bool IsHiDPIScreen() {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_monitor(display, 0) : nullptr;
    return monitor != nullptr && gdk_monitor_get_scale_factor(monitor) >= XGImage::kHiDPIScale;
}

// The settings file as the start-up reads it, for what is done before it; null without one.
std::unique_ptr<TvPrefStorage> ProgramSettings() {
    TvStringEx path;
    if (TvFailed(TvPrefStorage::GetProgramSettingsPath(path)))
        return nullptr;
    return std::make_unique<TvPrefStorage>(path);
}

// The model the window most likely shows first: the simulated one, else the one it showed last
// (or the one chosen for working without a controller), as the start-up chooses it.
ControllerModel LikelyModel(const QSTUtilityStartOptions& options) {
    if (options.simulate)
        return *options.simulate;
    const std::unique_ptr<TvPrefStorage> settings = ProgramSettings();
    if (!settings)
        return kModelDravik;
    std::uint32_t identity = QSTReadSetting(*settings, kQSTSettingLastModel);
    if (identity != kIdentityDravik && identity != kIdentityPellor)
        identity = QSTReadSetting(*settings, kQSTSettingPrefDevice);
    return identity == kIdentityPellor ? kModelPellor : kModelDravik;
}

void InstallMIDIBackEnds(const QSTUtilityStartOptions& options) {
    TvMIDISysInstallALSA();
    TvMIDISysInstallJACK(options.jackServer);
}

// The MIDI system this start talks to is made while GTK starts (joining a JACK server takes
// tens of milliseconds), chosen as the start-up chooses it. A command line that also holds
// options of GTK's is parsed only once GTK has taken them: its system is made in line.
void PrepareMIDISystem(int argc, char** argv) {
    QSTUtilityStartOptions options;
    std::string error;
    if (!QSTUtilityParseStartOptions(argc, argv, options, error) || options.simulate)
        return;
    InstallMIDIBackEnds(options);
    const std::unique_ptr<TvPrefStorage> settings = ProgramSettings();
    TvMIDISysPrepare(settings ? ChooseMIDISystemKind(options.midi, *settings, false)
                              : ChooseMIDISystemKind(options.midi, std::string_view{}, false));
}

// The pictures of that model at the screen's scale are decoded while the rest starts, on threads
// of their own; any other picture (a controller of the other model) when its view is built.
void DecodePicturesAhead(const QSTUtilityStartOptions& options) {
    XGImageDB& pictures = XGImageDB::Get();
    pictures.SetScale(IsHiDPIScreen() ? XGImage::kHiDPIScale : 1);
    const TvStringEx bundle = TvFileSystem::Get().JoinPath(QSTUtilityResourceFolder(), "App.imb");
    pictures.DecodeAhead(bundle.CStr(), pictures.GetScale() >= XGImage::kHiDPIScale,
                         QSTUtilityGUI::PicturesOfModel(LikelyModel(options)));
}

void InstallBackEnds(const QSTUtilityStartOptions& options) {
    TvXMLParserExpat::Install(); // before the string files are read, or they all fail
    InstallMIDIBackEnds(options);
    XGWindowPortGtk::Install();
    TvAssertionInstallGtk();
    TvDialogBackendGtk::Install();
    TvShellOpenInstallGtk();
}

// "Version: 1.03" (the version text cut after four characters for a build and letter of 0).
QSTUtilitySplashWindow MakeSplash() {
    const TvStringEx version = FormatVersion(GetModuleVersion(), kTvVersionDropZeroBuildNoLetter);
    return QSTUtilitySplashWindow(QSTGetFormattedText(QSTText("SPLS", "VERS"), {version}),
                                  QSTGetText(QSTText("SPLS", "LOAD")), TvStringEx("Tavrin Splash"));
}

std::unique_ptr<ITvUSBDeviceNotify> MakeUSBListener() {
    return std::make_unique<TvUSBDeviceNotify>(std::make_unique<TvUSBDeviceMonitorUdev>());
}

// A stop signal (logout, Ctrl+C in the terminal) ends the program as its close box would,
// but without a question: the settings the user made are on the controller.
gboolean OnStopSignal(gpointer window) {
    static_cast<QSTUtilityMainWindowGtk*>(window)->Destroy();
    return G_SOURCE_REMOVE;
}

int RunEditor(const QSTUtilityStartOptions& options) {
    QSTUtilityAppShell shell;
    // One copy per user: a second start hands its patch over, or says that one runs, and ends.
    const QSTUtilityInstance instance = QSTUtilityClaimSingleInstance(shell, options.paths);
    if (instance != QSTUtilityInstance::kFirst) {
        QSTUtilityTellInstance(instance);
        return 0;
    }
    QSTUtilityHandOverServerGtk handOver(shell);
    if (TvFailed(handOver.Start()))
        std::fprintf(stderr, "qst-control: another start cannot hand its patch over to this one\n");
    QSTUtilitySplashWindow splash = MakeSplash();
    QSTUtilityAppStartup* startup = nullptr;
    QSTUtilityMainWindowGtk window(shell, [&shell, &startup] {
        return QSTUtilityMakeEditorView(shell, startup->GetConnection());
    });
    QSTUtilityInstallAccelerators(window.GetWindow(), shell);
    QSTUtilityProgramDialogs dialogs(window.GetWindow());
    (void)splash.Start();
    const QSTUtilitySplashGuardGtk splashGuard(splash, window.GetWindow());
    QSTUtilityStartupServices services;
    services.usbNotify = MakeUSBListener;
    services.dialogs = &dialogs;
    services.files = &dialogs;
    services.controllerDialogs = &dialogs;
    services.window = &window;
    services.about = &window.GetFrame();
    QSTUtilityAppStartup started(shell, options, services);
    startup = &started;
    if (TvFailed(started.Start()))
        return 0;
    dialogs.SetSettings(started.GetSettings());
    QSTUtilitySleepListenerGtk sleep(shell);
    sleep.Start();
    g_unix_signal_add(SIGTERM, OnStopSignal, &window);
    g_unix_signal_add(SIGINT, OnStopSignal, &window);
    QSTUtilityShowMainWindow(window, splash);
    handOver.SetWindow(window.GetWindow());
    started.ShowStartMessage();
    // A stop signal during the start message has ended the window already.
    if (window.Exists())
        gtk_main();
    // A start from now on waits for this copy to end instead of handing over to it.
    handOver.Stop();
    sleep.Stop();
    dialogs.SetSettings(nullptr);
    started.Shutdown();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Past a file size limit a save fails with "The file is too large." instead of killing the
    // editor with the user's unsaved settings.
    std::signal(SIGXFSZ, SIG_IGN);
    if (AnswerInformationOptions(argc, argv))
        return 0;
    QSTUtilityStartVerboseTraceIfAsked(argc, argv, "qst-control");
    QSTUtilitySplashWindow::PrepareThreads();
    // Before the other threads: it sets the environment GTK reads.
    XGWindowPortGtk::PrepareProcess();
    PrepareMIDISystem(argc, argv);
    WarmUpFonts();
    XGWindowPortGtk::PrepareGtk();
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "qst-control: cannot open the display (is DISPLAY or "
                             "WAYLAND_DISPLAY set?)\n");
        TvMIDISysDiscardPrepared();
        return kExitFailure;
    }
    QSTUtilityStartOptions options;
    std::string error;
    if (!QSTUtilityParseStartOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "qst-control: %s\n%s", error.c_str(), kQSTUtilityUsage);
        TvMIDISysDiscardPrepared();
        return kExitUsage;
    }
    DecodePicturesAhead(options);
    InstallBackEnds(options);
    const int status = RunEditor(options);
    // A start that ended before the editor took its MIDI system (another copy runs) drops it.
    TvMIDISysDiscardPrepared();
    return status;
}
