// Dialog template 100: the about box.
#include "resource_ids.h"
#include "viewer_resources.h"

namespace zepsam::res {
namespace {

using zep::ui::ControlTemplate;
using zep::ui::kNoControlId;
using K = zep::ui::ControlKind;

constexpr ControlTemplate kControls[] = {
    {kNoControlId, K::Icon, "", 11, 17, 20, 20},
    {kNoControlId, K::Label, "ZEPsam4_Zuvo Version 3.0.2.0", 40, 10, 119, 8},
    {kNoControlId, K::Label, "Copyright (C) 2024", 40, 25, 136, 8},
    {kIdOk, K::DefaultPushButton, "OK", 178, 6, 50, 14},
};

constexpr zep::ui::DialogTemplate kTemplate{
    kAboutDialog, "About ZEPsam4_Zuvo", 235, 55, "Arial", 9, kControls,
};

}  // namespace

const zep::ui::DialogTemplate& AboutDialogTemplate() { return kTemplate; }

}  // namespace zepsam::res
