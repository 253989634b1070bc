// Resource and control ids of PDLSys: dialogs, bitmaps, icons and the controls
// of the Appearance dialog, its pages, the Change Icon picker and the notices.
#pragma once

// Dialog templates.
#define IDD_APPEARANCE_FRAME 50
#define IDD_PAGE_FILE_TYPE 51
#define IDD_PAGE_SPECIAL 52
#define IDD_PAGE_FOLDER 53
#define IDD_PAGE_DRIVE 54
#define IDD_PAGE_SHORTCUT 55
#define IDD_CHANGE_ICON 60
#define IDD_SIZE_NOTICE 66
#define IDD_DRIVE_NOTICE 67
#define IDD_FILE_TYPE_WARNING 68

// Bitmaps and icons.
#define IDB_SHIELD 40
#define IDB_SEPARATOR 44
#define IDI_BROWSE 31

// Frame (template 50).
#define IDC_TABS 1199
#define IDC_APPLY 1190
#define IDC_SYSTEM 1191

// Pages (templates 51 to 55).
#define IDC_OBJECT_NAME 1101
#define IDC_CHOICE_CUSTOM 1102
#define IDC_CHOICE_DEFAULT 1103
#define IDC_CHOICE_ORIGINAL 1104
#define IDC_DETAILS 1105
#define IDC_CHANGE 1106
#define IDC_PREVIEW 1107
#define IDC_PREVIEW_LEFT 1108
#define IDC_PREVIEW_RIGHT 1109
#define IDC_SEPARATOR 1077
#define IDC_FOOTER 1078
#define IDC_TIP_GROUP 1120
#define IDC_TIP_EDIT 1123
#define IDC_TIP_ORIGINAL 1192
#define IDC_TITLE_GROUP 1130
#define IDC_TITLE_EDIT 1131

// Change Icon picker (template 60).
#define IDC_PICK_FILES 1024
#define IDC_PICK_ICONS 1025
#define IDC_PICK_BROWSE 1026

// Notices.
#define IDC_SIZE_TEXT 1200
#define IDC_SIZE_NEVER 1201
#define IDC_WARN_TITLE 1220
#define IDC_WARN_LINE1 1221
#define IDC_WARN_LINE2 1222
#define IDC_WARN_ADVICE 1223
