#include "windows/StartUp.h"

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "audio/DeviceNotifier.h"
#include "audio/ServerAudioDev.h"
#include "base/AppFolders.h"
#include "base/CodePage.h"
#include "base/DebugStr.h"
#include "base/SingleInstance.h"
#include "controls/ControlFactories.h"
#include "controls/WkeApi.h"
#include "crt/locale.h"
#include "core/SApplication.h"
#include "core/SObjectFactory.h"
#include "logic/BllMain.h"
#include "res.mgr/IResProvider.h"
#include "windows/ExitSignals.h"
#include "windows/HotKeyRegistration.h"
#include "windows/LeftSaveTemporaries.h"
#include "windows/ModuleFiles.h"
#include "windows/ResourceNames.h"
#include "windows/SDlgEndingWait.h"
#include "win32/backend.h"

using namespace ORIEL;

CQuorvaleApp::CQuorvaleApp() = default;

CQuorvaleApp::~CQuorvaleApp() {
  // A start-up that never reached the loop still releases what it made.
  if (app_ || render_ || loader_) ShutDown(0);
  // The module stays loaded after this object: it must not call an
  // observer that is gone.
  if (crashObserverRegistered_) crashModule_->getInterface()->GetCatcher()->RegisterObserver(nullptr);
}

void CQuorvaleApp::RegisterCrashObserver() {
  // A crash-module failure has shown its message: the program runs on
  // without a crash report.
  crashModule_ = std::make_unique<CTrevalinDll>();
  IDumpCatchMgr* manager = crashModule_->getInterface();
  IDumpCatcher* catcher = manager ? manager->GetCatcher() : nullptr;
  crashObserverRegistered_ = catcher && catcher->RegisterObserver(&crashObserver_);
}

CQuorvaleApp::StartResult CQuorvaleApp::Fail(const std::wstring& text) {
  failure_ = text;
  base::OutputDebugText(L"the start ends: " + text + L"\r\n");
  MessageBoxW(nullptr, text.c_str(), L"提示", MB_OK);
  return kStartFailed;
}

CQuorvaleApp::StartResult CQuorvaleApp::NoDisplay() {
  const char* name = std::getenv("DISPLAY");
  const std::string reason =
      name && *name ? "cannot open the X display \"" + std::string(name) + "\"" : "DISPLAY is not set";
  std::fprintf(stderr,
               "quorvale: no display to show the program's windows on (%s); on Wayland it runs through "
               "Xwayland\n",
               reason.c_str());
  failure_ = L"no display: " + Utf8ToWide(reason);
  return kStartFailed;
}

void CQuorvaleApp::LoadGlobalUi(HINSTANCE instance) {
  if (globals_) return;
  globals_ = std::make_unique<SGlobalUiResources>();
  globals_->LoadGlobalUiResources(instance);
}

CQuorvaleApp::StartResult CQuorvaleApp::DecideInstance(HINSTANCE instance) {
  EndingInstanceWait wait;
  wait.longestMs = kLongestEndingWaitMs;
  // A start that waits for the ending program says so at once: a user who
  // sees nothing after a click clicks again.
  wait.run = [this, instance](const std::function<bool()>& ended) {
    LoadGlobalUi(instance);
    return WaitForEndingProgram(ended);
  };
  switch (CheckRunningInstance(wait)) {
    case InstanceCheck::kFirst: return kStartRun;
    case InstanceCheck::kOtherRunning:
      base::OutputDebugText(
          L"the start ends: another instance of the program is running (its window, if it has one, was brought to "
          L"the front)\r\n");
      return kStartOtherInstance;
    case InstanceCheck::kWaitGivenUp:
      base::OutputDebugText(L"the start ends: the wait for the ending program was given up\r\n");
      return kStartOtherInstance;
    case InstanceCheck::kEndingOutlasted: break;
  }
  return Fail(EndingOutlastedText(kLongestEndingWaitMs));
}

CQuorvaleApp::StartResult CQuorvaleApp::StartUp(HINSTANCE instance) {
  RegisterCrashObserver();

  InstallModuleFileMap();
  loader_ = std::make_unique<ModuleLoader>();
  SetCurrentDirToExeDir();
  IObjRef* render = nullptr;
  if (!loader_->CreateRender(&render) || !render)
    return Fail(L"无法加载渲染模块 render-skia.dll: " + std::wstring(loader_->GetLastError().c_str()));
  render_ = static_cast<IRenderFactory*>(render);
  IObjRef* decoder = nullptr;
  if (!loader_->CreateImgDecoder(&decoder) || !decoder)
    return Fail(L"无法加载图片解码模块 imgdecoder-gdip.dll: " + std::wstring(loader_->GetLastError().c_str()));
  decoder_ = static_cast<IImgDecoderFactory*>(decoder);
  render_->SetImgDecoderFactory(decoder_);

  SObjectDefaultRegister registrar;
  app_ = std::make_unique<SApplication>(render_, instance, kMainHostClass, &registrar, FALSE);
  RegisterControlFactories(*app_, 1);
  // No display, no program: a start that cannot show its windows ends here,
  // before the web engine (whose own complaints would come first) and before
  // it takes the instance lock, so that it never keeps a later start on the
  // desktop from showing its window. (A display lost while recording is
  // another matter: the recording runs on without windows.)
  if (!Win32HasDisplay()) return NoDisplay();
  // The web engine before any layout uses a web view; without it the
  // program runs and its web views stay empty (the advertising panel hidden).
  StartWebEngine();
  RegisterControlFactories(*app_, 2);

  if (instance) {
    IResProvider* system = nullptr;
    if (MakeResProvider(kResProviderPE, &system) && system) {
      if (system->Init(reinterpret_cast<WPARAM>(instance), 0)) app_->LoadSystemResources(system);
      system->Release();
    }
  }
  if (!MakeResProvider(kResProviderPE, &provider_) || !provider_ ||
      !provider_->Init(reinterpret_cast<WPARAM>(instance), 0))
    return Fail(L"无法读取程序资源 res/uires.idx");
  InstallNamedIdTable(*app_);
  app_->AttachProvider(provider_, L"uidef:xml_init");

  // The instance is decided once per process: a process that took the
  // mutex stays the first instance for any later start-up it runs.
  static bool firstInstance = false;
  if (!firstInstance) {
    const StartResult decided = DecideInstance(instance);
    if (decided != kStartRun) return decided;
    firstInstance = true;
  } else {
    // An exit earlier in this process marked the instance as ending.
    WithdrawInstanceEnding();
  }

  LoadGlobalUi(instance);
  SStringW dataDir;
  std::wstring ignored;
  PrepareDataDir(dataDir, ignored);
  RemoveLeftSaveTemporaries(std::wstring(dataDir.c_str()));
  CBllMain& bll = CBllMain::Instance(timerClock_);
  controller_ = true;
  GetDeviceNotifier();
  // The device server outlives a notifier released by an earlier start in
  // this process (a test's): it listens to this one too.
  AddDeviceListener(GetServerAudioDev());
  notifier_ = true;

  main_ = std::make_unique<SDlgMain>();
  HWND hwnd = main_->CreateDefault(GetActiveWindow());
  if (!hwnd) return Fail(L"无法创建主窗口 LAYOUT:dlg_main");
  SendMessageW(hwnd, WM_INITDIALOG, 0, 0);

  CFileMoreSetting& more = bll.GetMoreSetting();
  SetAutoStart(more.common_auto_open != 0);
  main_->RegisterHotKeys(more.hotkeys, true);
  main_->ShowFloatingWindow(more.common_showflow_desktop != 0);
  main_->CenterOnOwner(hwnd);
  ShowWindow(hwnd, SW_SHOWNORMAL);
  // Told over the shown window, once the loop runs.
  for (const auto& [key, item] : more.hotkeys)
    if (IsHotKeyTaken(item.id)) {
      PostMessageW(hwnd, UM_TELL_TAKEN_HOTKEYS, 0, 0);
      break;
    }
  return kStartRun;
}

int CQuorvaleApp::Run() {
  if (!app_ || !main_) return 1;
  return app_->Run(main_->GetHwnd());
}

void CQuorvaleApp::ReleasePlugins() {
  if (render_) render_->Release();
  render_ = nullptr;
  if (decoder_) decoder_->Release();
  decoder_ = nullptr;
  loader_.reset();
}

int CQuorvaleApp::ShutDown(int code) {
  SetExitSignalTarget(nullptr);
  if (notifier_) ReleaseDeviceNotifier();
  notifier_ = false;
  // The waveforms hold on to the recorder's audio until they stop: they
  // stop before the controller, and its recorder, are deleted.
  if (main_ && IsWindow(main_->GetHwnd())) main_->StopWaveforms();
  if (controller_) CBllMain::DeleteInstance();
  controller_ = false;
  if (main_ && IsWindow(main_->GetHwnd())) main_->DestroyHostWindow();
  main_.reset();
  globals_.reset();
  app_.reset();
  if (provider_) provider_->Release();
  provider_ = nullptr;
  StopWebEngine();
  ReleasePlugins();
  return code;
}

int wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  // Once, before any display or input-method call and before any module
  // (the web engine's toolkit) could choose the locale for the process.
  crt::UseEnvironmentCharacterLocale();
  WatchExitSignals();
  CQuorvaleApp program;
  int code = 0;
  switch (program.StartUp(instance)) {
    case CQuorvaleApp::kStartOtherInstance: code = program.ShutDown(0); break;
    case CQuorvaleApp::kStartFailed: code = program.ShutDown(1); break;
    case CQuorvaleApp::kStartRun:
      SetExitSignalTarget(program.MainWindow()->GetHwnd());
      code = program.ShutDown(program.Run());
      break;
  }
  // Everything is saved: a start that waited for this one's end may go.
  ReleaseInstance();
  return code;
}
