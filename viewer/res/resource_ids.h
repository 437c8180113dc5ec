// Numbers of the viewer's dialog templates, controls, strings and icon.
#pragma once

namespace zepsam::res {

// Dialog templates.
inline constexpr int kAboutDialog = 100;
inline constexpr int kMainDialog = 102;

// Icon.
inline constexpr int kMainIcon = 128;

// Buttons every dialog knows.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

// System menu command of the about box.
inline constexpr int kIdmAboutBox = 0x0010;

// Main dialog: display panes.
inline constexpr int kMainView = 1061;
inline constexpr int kPreview[4] = {1065, 1066, 1067, 1068};
// Main dialog: per-slot read-outs and buttons.
inline constexpr int kBoardNumberBox[4] = {1075, 1083, 1085, 1094};
inline constexpr int kFrameSizeBox[4] = {1074, 1076, 1084, 1093};
inline constexpr int kViewButton[4] = {1037, 1038, 1039, 1040};
inline constexpr int kBoardRadioFirst = 1159;
inline constexpr int kBoardRadioLast = 1162;

// Main dialog: the Command group.
inline constexpr int kMonitoringCheck = 1004;
inline constexpr int kReserveCheck = 1005;
inline constexpr int kBinariseCheck = 1034;
inline constexpr int kLevelCheck = 1035;
inline constexpr int kColorbarCheck = 1008;
inline constexpr int kBitmapSaveButton = 1007;
inline constexpr int kCameraPowerButton = 1013;
inline constexpr int kSettingButton = 1012;

// Main dialog: transfer, register access and information panel.
inline constexpr int kTransferSetButton = 1031;
inline constexpr int kSendsButton = 1032;
inline constexpr int kSlaveIdEdit = 1026;
inline constexpr int kSubAddressEdit = 1028;
inline constexpr int kValueEdit = 1029;
inline constexpr int kReadButton = 1027;
inline constexpr int kWriteButton = 1030;
inline constexpr int kRefreshButton = 1092;

// String table.
inline constexpr int kIdsAboutBox = 101;
inline constexpr int kIdsCannotOpen = 105;
inline constexpr int kIdsMonitoringError = 107;

}  // namespace zepsam::res
