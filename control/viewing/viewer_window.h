#pragma once
// The window handle the control hands to the external PDF viewer library (`Sumatra_Init`): the
// address of a ViewerWindow, the PDF area of the control. The library draws a page by calling
// `show` with RGB rows (three bytes a pixel, top row first); the control shows what it is given.
// Plain C layout: the library is built apart and reaches the control only through this.

#include <cstdint>

extern "C" {
struct ViewerWindow {
  void* owner;
  int32_t width;   // client area the viewer may fill
  int32_t height;
  void (*show)(void* owner, const uint8_t* rgb, int32_t width, int32_t height, int32_t page, int32_t pages);
};
}
