; Where the shell looks for the product's handlers. Every object kind that
; classification offers the Appearance command for reaches CPDLSys through one
; of these keys (under Software\Classes of the machine or of the user):
; files of every type, programs and Explorer command files ("*"), folders and
; virtual folders, drives, shortcuts, Internet shortcuts, network objects, and
; the special items by class identifier. The class identifiers are those of the
; special item table; tests/installer checks that the two agree.

!define PDL_CLSID_SYS "{BAE11109-F9EC-452F-A03C-19FD05EB605C}"
!define PDL_CLSID_ICON "{D4B58FA8-CB7C-45ED-9D86-A9AAD403AB85}"
!define PDL_CLSID_DISP "{C422878D-8E9D-4E05-BC26-8E91229817BA}"
!define PDL_HANDLER_NAME "PictoraDeskline"

; Object classes whose context menus carry the command.
!macro PDL_MENU_CLASSES MACRO
  !insertmacro ${MACRO} "*"
  !insertmacro ${MACRO} "Directory"
  !insertmacro ${MACRO} "Folder"
  !insertmacro ${MACRO} "Drive"
  !insertmacro ${MACRO} "lnkfile"
  !insertmacro ${MACRO} "InternetShortcut"
  !insertmacro ${MACRO} "SHCmdFile"
  !insertmacro ${MACRO} "Network"
  !insertmacro ${MACRO} "NetServer"
  !insertmacro ${MACRO} "NetShare"
!macroend

; Special items, by class identifier; only classes the system has are used.
!macro PDL_SPECIAL_CLASSES MACRO
  !insertmacro ${MACRO} "{20D04FE0-3AEA-1069-A2D8-08002B30309D}" ; My Computer
  !insertmacro ${MACRO} "{208D2C60-3AEA-1069-A2D7-08002B30309D}" ; My Network Places
  !insertmacro ${MACRO} "{645FF040-5081-101B-9F08-00AA002F954E}" ; Recycle Bin
  !insertmacro ${MACRO} "{F02C1A0D-BE21-4350-88B0-7367FC96EF3C}" ; Network (Vista)
  !insertmacro ${MACRO} "{85BBD920-42A0-1069-A2E4-08002B30309D}" ; Briefcase
  !insertmacro ${MACRO} "{00021400-0000-0000-C000-000000000046}" ; Desktop
  !insertmacro ${MACRO} "{21EC2020-3AEA-1069-A2DD-08002B30309D}" ; Control Panel
  !insertmacro ${MACRO} "{26EE0668-A00A-44D7-9371-BEB064C98683}" ; Control Panel (category)
  !insertmacro ${MACRO} "{7007ACC7-3202-11D1-AAD2-00805FC1270E}" ; Network Connections
  !insertmacro ${MACRO} "{2227A280-3AEA-1069-A2DE-08002B30309D}" ; Printers
  !insertmacro ${MACRO} "{D20EA4E1-3957-11D2-A40B-0C5020524152}" ; Fonts
  !insertmacro ${MACRO} "{450D8FBA-AD25-11D0-98A8-0800361B1103}" ; My Documents
  !insertmacro ${MACRO} "{59031A47-3F72-44A7-89C5-5595FE6B30EE}" ; User folder (Vista)
  !insertmacro ${MACRO} "{D20EA4E1-3957-11D2-A40B-0C5020524153}" ; Administrative Tools
  !insertmacro ${MACRO} "{871C5380-42A0-1069-A2EA-08002B30309D}" ; Internet Explorer
  !insertmacro ${MACRO} "{00020D75-0000-0000-C000-000000000046}" ; Inbox
  !insertmacro ${MACRO} "{992CFFA0-F557-101A-88EC-00DD010CCC48}" ; Dial-up Networking
  !insertmacro ${MACRO} "{A4D92740-67CD-11CF-96F2-00AA00A11DD9}" ; Dial-up Networking (NT)
  !insertmacro ${MACRO} "{D6277990-4C6A-11CF-8D87-00AA0060F5BF}" ; Scheduled Tasks
  !insertmacro ${MACRO} "{FBF23B42-E3F0-101B-8488-00AA003E56F8}" ; The Internet
  !insertmacro ${MACRO} "{BDEADF00-C265-11D0-BCED-00A0C90AB50F}" ; Web Folders
  !insertmacro ${MACRO} "{00435AE0-BFFB-11CF-A9D8-00AA00423596}" ; Infrared link
!macroend
