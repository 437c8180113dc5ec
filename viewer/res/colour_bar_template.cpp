// Dialog template 130: the colour bar.
#include "resource_ids.h"
#include "viewer_resources.h"

namespace zep3d::viewer::res {
namespace {

using ui::ControlTemplate;
using ui::kNoControlId;
using K = ui::ControlKind;

// The position on top, red, green and blue on the left, luma and the colour differences on the
// right, the base switch at the bottom.
constexpr ControlTemplate kControls[] = {
    {kNoControlId, K::Label, "Pos", 4, 6, 14, 8},
    {kColorBarPosEdit, K::ReadOnlyEdit, "", 20, 4, 55, 12},
    {kNoControlId, K::Label, "R", 4, 22, 7, 8},
    {kColorBarRedEdit, K::ReadOnlyEdit, "", 12, 20, 25, 12},
    {kNoControlId, K::Label, "G", 4, 37, 7, 8},
    {kColorBarGreenEdit, K::ReadOnlyEdit, "", 12, 35, 25, 12},
    {kNoControlId, K::Label, "B", 4, 52, 7, 8},
    {kColorBarBlueEdit, K::ReadOnlyEdit, "", 12, 50, 25, 12},
    {kNoControlId, K::Label, "Y", 42, 22, 7, 8},
    {kColorBarLumaEdit, K::ReadOnlyEdit, "", 50, 20, 25, 12},
    {kNoControlId, K::Label, "U", 42, 37, 7, 8},
    {kColorBarBlueDiffEdit, K::ReadOnlyEdit, "", 50, 35, 25, 12},
    {kNoControlId, K::Label, "V", 42, 52, 7, 8},
    {kColorBarRedDiffEdit, K::ReadOnlyEdit, "", 50, 50, 25, 12},
    {kColorBarHexCheck, K::CheckBox, "Hex", 4, 68, 40, 10},
};

constexpr ui::DialogTemplate kTemplate{
    kColorBarDialog, "ColorBar", 79, 85, "Arial", 9, kControls,
};

}  // namespace

const ui::DialogTemplate& ColorBarDialogTemplate() { return kTemplate; }

}  // namespace zep3d::viewer::res
