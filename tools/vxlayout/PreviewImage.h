// vxlayout --image: a PNG file as the preview image of every preview pane
// ("ImgV") of the window, so a layout can be looked at with a picture in it.
#pragma once

#include <memory>
#include <string>

class CImage;
class LView;

namespace vxlayout {

// The PNG as a 75-dpi colour preview, rendered with neutral tone; null with
// a message when the file cannot be read or decoded.
std::unique_ptr<CImage> LoadPreviewImage(const std::string& path, std::string* error);

// Gives the image to every preview pane inside the view, with the picture's
// pixel bounds as their frame units; answers how many there were.
int ShowInPreviewPanes(LView* view, CImage* image);

}  // namespace vxlayout
