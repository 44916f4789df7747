// Interpolators: the shape of an animation's motion, mapping progress 0-1
// to an output. Made by class name (object type 4) and configured by XML.
#pragma once

#include "core/SObject.h"

namespace ORIEL {

// Turns animation progress into an output value through one const call, so a reading changes no
// ordinary state in the object. Concrete curves share a base that supplies the object plumbing and
// a reader for float parameters. A factory builds a curve with its default parameters, then XML
// attributes may replace them before the animation asks for values.
struct IInterpolator : IObject {
  virtual float GetInterpolation(float input) const = 0;
};

using SInterpolatorImpl = SObjectImpl<TObjRefImpl<IInterpolator>>;

class SInterpolatorBase : public SInterpolatorImpl {
  // The type is kObjNone because GetInterpolation is still pure here; the concrete classes report
  // kObjInterpolator instead.
  SOBJ_CLASS(SInterpolatorBase, SInterpolatorImpl, L"interpolator_base", kObjNone)
 public:
  // Subclasses inherit this static, and TplSObjectFactory reads it as T::BaseClassName(), so a new
  // curve needs no copy of its own.
  static LPCWSTR BaseClassName() { return L"interpolator_base"; }

 protected:
  // Reads a "%f" parameter; a value without a number keeps the old one.
  HRESULT ReadParam(const SStringW& name, const SStringW& value, BOOL loading, float& param);
};

// Leaves the class in a public section, so members written after it are public. IsClass compares
// the name by exact case, although factory keys are lower-cased: "linear" finds Linear, yet
// IsClass(L"linear") is false.
#define SINTERPOLATOR(Cls, name)                             \
  SOBJ_CLASS(Cls, SInterpolatorBase, name, kObjInterpolator) \
 public:                                                     \
  float GetInterpolation(float input) const override;

// Has no parameters, so any attribute falls through to HandleUnknownAttribute and returns E_FAIL.
class SLinearInterpolator : public SInterpolatorBase {
  SINTERPOLATOR(SLinearInterpolator, L"Linear")
};

class SAccelerateInterpolator : public SInterpolatorBase {
  SINTERPOLATOR(SAccelerateInterpolator, L"Accelerate")
  HRESULT ApplyAttribute(const SStringW& n, const SStringW& v, BOOL loading) override;
  using SInterpolatorBase::ApplyAttribute;
  // Holds from construction, so an element without this attribute still gives a usable curve.
  float factor = 1.0f;
};

class SDecelerateInterpolator : public SInterpolatorBase {
  SINTERPOLATOR(SDecelerateInterpolator, L"Decelerate")
  HRESULT ApplyAttribute(const SStringW& n, const SStringW& v, BOOL loading) override;
  using SInterpolatorBase::ApplyAttribute;
  float factor = 1.0f;
};

class SAccelerateDecelerateInterpolator : public SInterpolatorBase {
  SINTERPOLATOR(SAccelerateDecelerateInterpolator, L"AccelerateDecelerate")
};

class SAnticipateInterpolator : public SInterpolatorBase {
  SINTERPOLATOR(SAnticipateInterpolator, L"Anticipate")
  HRESULT ApplyAttribute(const SStringW& n, const SStringW& v, BOOL loading) override;
  using SInterpolatorBase::ApplyAttribute;
  float tension = 2.0f;
};

class SOvershootInterpolator : public SInterpolatorBase {
  SINTERPOLATOR(SOvershootInterpolator, L"Overshoot")
  HRESULT ApplyAttribute(const SStringW& n, const SStringW& v, BOOL loading) override;
  using SInterpolatorBase::ApplyAttribute;
  float tension = 2.0f;
};

class SAnticipateOvershootInterpolator : public SInterpolatorBase {
  SINTERPOLATOR(SAnticipateOvershootInterpolator, L"AnticipateOvershoot")
  HRESULT ApplyAttribute(const SStringW& n, const SStringW& v, BOOL loading) override;
  using SInterpolatorBase::ApplyAttribute;
  float tension = 2.0f;
  float extraTension = 1.5f;
};

class SBounceInterpolator : public SInterpolatorBase {
  SINTERPOLATOR(SBounceInterpolator, L"Bounce")
};

class SCycleInterpolator : public SInterpolatorBase {
  SINTERPOLATOR(SCycleInterpolator, L"Cycle")
  HRESULT ApplyAttribute(const SStringW& n, const SStringW& v, BOOL loading) override;
  using SInterpolatorBase::ApplyAttribute;
  // Being a float, it can also hold a fractional count such as 1.5.
  float cycles = 1.0f;
};

}  // namespace ORIEL
