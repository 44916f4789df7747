// The framework's application for the benches that lay out and paint a
// window tree without a window: the render plug-in, and the framework's
// resources beside the program.
#pragma once

#include <cstdio>
#include <string>

#include "core/SApplication.h"
#include "core/SRenderPlugins.h"
#include "res.mgr/IResProvider.h"
#include "win32/modules.h"

class FrameworkApp {
 public:
  // `bench` names the bench in its messages.
  explicit FrameworkApp(const char* bench) : bench_(bench) {}
  FrameworkApp(const FrameworkApp&) = delete;
  FrameworkApp& operator=(const FrameworkApp&) = delete;
  ~FrameworkApp() {
    if (provider_) provider_->Release();
    delete app_;
    if (factory_) factory_->Release();
  }

  // False, said on standard error, when the plug-in or the resources are
  // missing.
  bool Start() {
    factory_ = plugins_.CreateRenderFactory();
    if (!factory_) {
      fprintf(stderr, "%s: no render plug-in: %ls\n", bench_, plugins_.LastError().c_str());
      return false;
    }
    ORIEL::SObjectDefaultRegister reg;
    const std::wstring name(bench_, bench_ + std::char_traits<char>::length(bench_));
    app_ = new ORIEL::SApplication(factory_, GetModuleHandleW(nullptr), name.c_str(), &reg, FALSE);
    ORIEL::MakeResProvider(ORIEL::kResProviderPE, &provider_);
    if (!provider_->Init(reinterpret_cast<WPARAM>(GetModuleHandleW(nullptr)), 0) ||
        (app_->LoadSystemResources(provider_) & 1)) {
      fprintf(stderr, "%s: the framework's resources were not found beside the program\n", bench_);
      return false;
    }
    return true;
  }

 private:
  const char* bench_;
  ORIEL::SRenderPlugins plugins_;
  IRenderFactory* factory_ = nullptr;
  ORIEL::SApplication* app_ = nullptr;
  ORIEL::IResProvider* provider_ = nullptr;
};
