#pragma once
// IVellumEvents: the events a container may receive from the control. The control keeps the
// sink the container connects and raises none of these events.

#include <cstdint>

namespace vellum::common {

class IVellumEvents {
 public:
  virtual ~IVellumEvents() = default;
  virtual void OnActivate() = 0;      // 201
  virtual void OnClick() = 0;         // 202
  virtual void OnCreate() = 0;        // 203
  virtual void OnDblClick() = 0;      // 204
  virtual void OnDestroy() = 0;       // 205
  virtual void OnDeactivate() = 0;    // 206
  virtual void OnKeyPress(int16_t& Key) = 0;  // 207
  virtual void OnMouseEnter() = 0;    // 208
  virtual void OnMouseLeave() = 0;    // 209
  virtual void OnPaint() = 0;         // 210
};

}  // namespace vellum::common
