/*
 * Draws the container whole: everything is marked first, then its window, if found, draws it.
 */
#include "core/advanced/CAdvScrollView.h"

#include "platform/classlib/LWindow.h"

CAdvScrollView::CAdvScrollView(LStream* inStream) : LView(inStream) {}

CAdvScrollView::~CAdvScrollView() = default;

void CAdvScrollView::UpdatePort() {
  Refresh();
  if (LWindow* window = LWindow::FetchWindowObject(GetMacWindow())) window->UpdatePort();
}
