// SPDX-License-Identifier: LGPL-2.1-or-later
// Numbers of the viewer's dialog templates, controls, strings and icon.
#pragma once

namespace zep3d::viewer::res {

// Dialog templates.
inline constexpr int kAboutDialog = 100;
inline constexpr int kMainDialog = 102;
inline constexpr int kColorBarDialog = 130;
inline constexpr int kCommandSettingDialog = 135;
inline constexpr int kTransferSettingDialog = 158;
inline constexpr int kFiguresDialog = 170;
inline constexpr int kHistogramDialog = 171;
inline constexpr int kZoomDialog = 172;

// Icon.
inline constexpr int kMainIcon = 128;

// Buttons every dialog knows.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

// System menu command of the about box.
inline constexpr int kIdmAboutBox = 0x0010;
// Commands of the inspection windows and the recording, in the system menu (for the main
// view's board) and in the panes' context menu, where the low four bits carry the board's slot.
inline constexpr int kIdmFigures = 0x0020;
inline constexpr int kIdmHistogram = 0x0030;
inline constexpr int kIdmZoom = 0x0040;
inline constexpr int kIdmRecordRaw = 0x0050;
inline constexpr int kIdmRecordH264 = 0x0060;
inline constexpr int kIdmStopRecording = 0x0070;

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
// Main dialog: the information panel's boxes.
inline constexpr int kStatusBABox = 1086;
inline constexpr int kStatusOPBox = 1087;
inline constexpr int kHwVersionBox = 1088;
inline constexpr int kFwVersionBox = 1089;
inline constexpr int kOrgSizeWBox = 1090;
inline constexpr int kOrgSizeHBox = 1091;
inline constexpr int kMonSizeWBox = 1053;
inline constexpr int kMonSizeHBox = 1054;
inline constexpr int kCutXBox = 1077;
inline constexpr int kCutYBox = 1078;
inline constexpr int kCutSizeWBox = 1079;
inline constexpr int kCutSizeHBox = 1080;
inline constexpr int kPllBox = 1081;
inline constexpr int kBoardVerBox = 1082;

// Colour bar (template 130).
inline constexpr int kColorBarPosEdit = 1085;
inline constexpr int kColorBarRedEdit = 1083;
inline constexpr int kColorBarGreenEdit = 1084;
inline constexpr int kColorBarBlueEdit = 1019;
inline constexpr int kColorBarLumaEdit = 1022;
inline constexpr int kColorBarBlueDiffEdit = 1021;
inline constexpr int kColorBarRedDiffEdit = 1020;
inline constexpr int kColorBarHexCheck = 1035;

// Command settings (template 135): per board the picture-type buttons in the order "UYVY",
// "UYVY-16", "YUY2", "YUY2-16", and "VS Neg".
inline constexpr int kPictureTypeRadio[4][4] = {
    {1126, 1131, 1130, 1135},
    {1127, 1132, 1136, 1137},
    {1128, 1133, 1138, 1139},
    {1129, 1134, 1140, 1141},
};
inline constexpr int kVsNegCheck[4] = {1035, 1036, 1037, 1038};
inline constexpr int kMonitoringTimeoutEdit = 1083;
inline constexpr int kMonitoringTimeoutChars = 6;

// Transfer files setting (template 158): per board slot the path box and its "..." button.
inline constexpr int kTransferPathEdit[4] = {1017, 1019, 1020, 1021};
inline constexpr int kTransferBrowseButton[4] = {1024, 1025, 1026, 1027};

// Frame figures (template 170): shown per second, board rate, shown, board dropped, host
// dropped, recorder dropped.
inline constexpr int kFiguresBox[6] = {1201, 1202, 1203, 1204, 1205, 1206};

// Histogram (template 171).
inline constexpr int kHistogramPane = 1210;
inline constexpr int kHistogramLumaRadio = 1211;  // then red, green, blue
inline constexpr int kHistogramBlueRadio = 1214;
inline constexpr int kHistogramClippingBox = 1215;

// Zoom (template 172).
inline constexpr int kZoomPane = 1220;
inline constexpr int kZoomFactorRadioFirst = 1221;  // 1:1, 2x, 4x
inline constexpr int kZoomFactorRadioLast = 1223;
inline constexpr int kZoomLeftButton = 1224;
inline constexpr int kZoomRightButton = 1225;
inline constexpr int kZoomUpButton = 1226;
inline constexpr int kZoomDownButton = 1227;
inline constexpr int kZoomPosEdit = 1230;
inline constexpr int kZoomRgbEdit[3] = {1231, 1232, 1233};
inline constexpr int kZoomYuvEdit[3] = {1234, 1235, 1236};
inline constexpr int kZoomHexCheck = 1237;

// String table.
inline constexpr int kIdsAboutBox = 101;
inline constexpr int kIdsCannotOpen = 105;
inline constexpr int kIdsMonitoringError = 107;
inline constexpr int kIdsInputError = 108;
inline constexpr int kIdsCannotSaveBitmap = 114;
inline constexpr int kIdsFigures = 130;
inline constexpr int kIdsHistogram = 131;
inline constexpr int kIdsZoom = 132;
inline constexpr int kIdsRecordRaw = 133;
inline constexpr int kIdsRecordH264 = 134;
inline constexpr int kIdsStopRecording = 135;
inline constexpr int kIdsBoardMenuPrefix = 136;
inline constexpr int kIdsCannotRecord = 137;
inline constexpr int kIdsRecordingFailed = 138;

}  // namespace zep3d::viewer::res
