; Setup of Pictora Deskline for Windows 95 to Vista: the deliverables in one
; folder (on 64-bit Windows the 64-bit in-process components in the 64-bit program
; folder too, setup64.nsh), the shell registration of the three in-process components, the Start
; menu entry of the control panel and the tray program at logon; per machine for
; administrators (and on Windows 9x), per user otherwise. The uninstaller removes
; exactly what the setup made: keys that existed before keep everything but the
; product's own values, and the icon handler of programs that was there before
; comes back.
;   makensis -DOUT=setup.exe -DBIN=<folder with the deliverables> setup.nsi
;   setup.exe /S                silent, per machine when the user may
;   uninstall.exe /S [/RESTORE] silent; /RESTORE first gives changed icons back
;                               (exit code 2 when some could not be, run with _?=)
Unicode false
SetCompressor /SOLID lzma
!define PRODUCT "Pictora Deskline"
!define VERSION "6.10.8"
!define SETUP_KEY "Software\Quillory\Pictora\Deskline Setup"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\PictoraDeskline"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define APPROVED_KEY "Software\Microsoft\Windows\CurrentVersion\Shell Extensions\Approved"

Name "${PRODUCT}"
Caption "${PRODUCT} ${VERSION} Setup"
; The line under the pages names the product, not the tool that made the setup.
BrandingText "${PRODUCT} ${VERSION}"
DirText "Setup will install ${PRODUCT} ${VERSION} in the following folder. To install in a different folder, click Browse and select another folder."
OutFile "${OUT}"
; Administrators are asked to elevate on Vista; other users install for themselves.
RequestExecutionLevel highest
InstallDir "$PROGRAMFILES\${PRODUCT}"
ShowInstDetails nevershow
ShowUninstDetails nevershow
Icon "${ICON}"
UninstallIcon "${ICON}"
VIProductVersion "6.10.8.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "Quillory, Inc."
VIAddVersionKey "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Copyright (C) Quillory, Inc."

!include LogicLib.nsh
!include FileFunc.nsh
!include WinMessages.nsh
!include nsDialogs.nsh
!include "registration.nsh"

Page directory
Page instfiles
Page custom FinishPage FinishPageLeave
UninstPage uninstConfirm
UninstPage instfiles
; The files page gives way to the last page by itself.
AutoCloseWindow true

Var created     ; how many keys the setup created, recorded under SETUP_KEY\Created
Var perMachine
Var restore     ; 1: give changed icons back before uninstalling
Var undoFailed  ; 1: some changed icons were not given back (they stay in the journal)

; --- the last page: what to do next ----------------------------------------------

Var openPanel

Function FinishPage
  nsDialogs::Create 1018
  Pop $0
  ${If} $0 == error
    Abort
  ${EndIf}
  ; Only Finish is left: the files are in.
  GetDlgItem $1 $HWNDPARENT 1
  SendMessage $1 ${WM_SETTEXT} 0 "STR:&Finish"
  GetDlgItem $1 $HWNDPARENT 2
  ShowWindow $1 ${SW_HIDE}
  GetDlgItem $1 $HWNDPARENT 3
  ShowWindow $1 ${SW_HIDE}
  ${NSD_CreateLabel} 0 0 100% 12u "${PRODUCT} ${VERSION} is installed."
  Pop $1
  CreateFont $2 "MS Shell Dlg" 10 700
  SendMessage $1 ${WM_SETFONT} $2 1
  ${NSD_CreateLabel} 0 22u 100% 24u "To change the icon of a file type, a program, a folder, a drive, a shortcut or the Recycle Bin, right-click it and choose Appearance in its menu."
  Pop $1
  ${NSD_CreateLabel} 0 50u 100% 32u "The icons of the whole system, the cursors, the overlays and the desktop are set in the ${PRODUCT} control panel, in the Start menu under Programs, ${PRODUCT}."
  Pop $1
  ${NSD_CreateCheckbox} 0 90u 100% 12u "&Open the ${PRODUCT} control panel now"
  Pop $openPanel
  ${NSD_Check} $openPanel
  nsDialogs::Show
FunctionEnd

Function FinishPageLeave
  ${NSD_GetState} $openPanel $0
  ${If} $0 == ${BST_CHECKED}
    Exec '"$INSTDIR\PDLPanel.exe"'
  ${EndIf}
FunctionEnd

; --- keys the setup creates, so that the uninstaller removes no one else's ----------

; $R0: a key under SHCTX; records it when it does not exist yet.
Function NoteNewKey
  ClearErrors
  EnumRegKey $R9 SHCTX $R0 0
  ${If} ${Errors}
    WriteRegStr SHCTX "${SETUP_KEY}\Created" "$created" $R0
    IntOp $created $created + 1
  ${EndIf}
FunctionEnd

; A user who never had a class of their own has no Software\Classes yet.
Function NoteClassesKeys
  StrCpy $R0 "Software\Classes"
  Call NoteNewKey
  StrCpy $R0 "Software\Classes\CLSID"
  Call NoteNewKey
FunctionEnd

; $R1: a class key under Software\Classes; adds the context-menu handler there.
Function AddMenuHandler
  Call NoteClassesKeys
  StrCpy $R0 "Software\Classes\$R1"
  Call NoteNewKey
  StrCpy $R0 "Software\Classes\$R1\shellex"
  Call NoteNewKey
  StrCpy $R0 "Software\Classes\$R1\shellex\ContextMenuHandlers"
  Call NoteNewKey
  StrCpy $R0 "Software\Classes\$R1\shellex\ContextMenuHandlers\${PDL_HANDLER_NAME}"
  Call NoteNewKey
  WriteRegStr SHCTX $R0 "" "${PDL_CLSID_SYS}"
FunctionEnd

!macro ADD_CLASS KEY
  StrCpy $R1 "${KEY}"
  Call AddMenuHandler
!macroend

; A special item gets the handler only when the system has its class.
!macro ADD_SPECIAL CLSID
  ClearErrors
  EnumRegKey $R9 HKCR "CLSID\${CLSID}" 0
  ${IfNot} ${Errors}
    StrCpy $R1 "CLSID\${CLSID}"
    Call AddMenuHandler
  ${EndIf}
!macroend

; $R1: class id, $R2: module, $R3: description.
Function AddServer
  Call NoteClassesKeys
  StrCpy $R0 "Software\Classes\CLSID\$R1"
  Call NoteNewKey
  WriteRegStr SHCTX $R0 "" $R3
  StrCpy $R0 "Software\Classes\CLSID\$R1\InprocServer32"
  Call NoteNewKey
  WriteRegStr SHCTX $R0 "" $R2
  WriteRegStr SHCTX $R0 "ThreadingModel" "Apartment"
  ; The shell's approval list on NT: the value alone is ours.
  WriteRegStr SHCTX "${APPROVED_KEY}" $R1 $R3
  WriteRegStr SHCTX "${SETUP_KEY}\Approved" $R1 "1"
FunctionEnd

!include "setup64.nsh"

Function .onInit
  ; Administrators and every Windows 9x user install for the machine.
  StrCpy $perMachine 1
  ClearErrors
  UserInfo::GetAccountType
  Pop $0
!ifdef AS_STANDARD_USER
  ; A test build only: Wine reports every account as an administrator.
  StrCpy $0 "User"
!endif
  ${IfNot} ${Errors}
  ${AndIf} $0 != "Admin"
  ${AndIf} $0 != ""
    StrCpy $perMachine 0
  ${EndIf}
  ${If} $perMachine == 1
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
    StrCpy $INSTDIR "$LOCALAPPDATA\${PRODUCT}"
  ${EndIf}
FunctionEnd

Section "Install"
  ; A setup run over an installation adds to its record, so that the uninstaller
  ; removes what every run made; the first run's facts stay.
  ClearErrors
  ReadRegStr $R9 SHCTX "${SETUP_KEY}" "InstallDir"
  ${If} ${Errors}
    StrCpy $7 0
  ${Else}
    StrCpy $7 1
  ${EndIf}
  SetOutPath $INSTDIR
  File "${BIN}\PDLSys.dll"
  File "${BIN}\PDLIcon.dll"
  File "${BIN}\PDLDisp.dll"
  File "${BIN}\PDLMgr.exe"
  File "${BIN}\PDLPanel.exe"
  File "${BIN}\PDLApp.dll"
  File "${BIN}\voviri.dll"
  File "${BIN}\pdltool.exe"
  File "${BIN}\PDLHelp.chm"
  File "${BIN}\sample.pdl6"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  StrCpy $created 0
  ${If} $7 == 1
    ReadRegDWORD $created SHCTX "${SETUP_KEY}" "CreatedCount"
    IntOp $created $created + 0
  ${EndIf}
  ; The setup's record first: it lists what the setup creates.
  ClearErrors
  EnumRegKey $R9 SHCTX "Software\Quillory" 0
  ${If} ${Errors}
    StrCpy $5 1
  ${Else}
    StrCpy $5 0
  ${EndIf}
  ClearErrors
  EnumRegKey $R9 SHCTX "Software\Quillory\Pictora" 0
  ${If} ${Errors}
    StrCpy $6 1
  ${Else}
    StrCpy $6 0
  ${EndIf}
  WriteRegStr SHCTX "${SETUP_KEY}" "InstallDir" $INSTDIR
  ${If} $7 == 0
    WriteRegDWORD SHCTX "${SETUP_KEY}" "CreatedQuillory" $5
    WriteRegDWORD SHCTX "${SETUP_KEY}" "CreatedPictora" $6
  ${EndIf}
  StrCpy $R0 "Software\Microsoft\Windows\CurrentVersion\Shell Extensions"
  Call NoteNewKey
  StrCpy $R0 "${APPROVED_KEY}"
  Call NoteNewKey
  StrCpy $R0 "${RUN_KEY}"
  Call NoteNewKey
  StrCpy $R0 "Software\Microsoft\Windows\CurrentVersion\Uninstall"
  Call NoteNewKey
  WriteRegStr SHCTX "${SETUP_KEY}" "PerMachine" $perMachine

  StrCpy $R1 "${PDL_CLSID_SYS}"
  StrCpy $R2 "$INSTDIR\PDLSys.dll"
  StrCpy $R3 "${PRODUCT} Appearance"
  Call AddServer
  StrCpy $R1 "${PDL_CLSID_ICON}"
  StrCpy $R2 "$INSTDIR\PDLIcon.dll"
  StrCpy $R3 "${PRODUCT} Program Icons"
  Call AddServer
  StrCpy $R1 "${PDL_CLSID_DISP}"
  StrCpy $R2 "$INSTDIR\PDLDisp.dll"
  StrCpy $R3 "${PRODUCT} Desktop"
  Call AddServer

  !insertmacro PDL_MENU_CLASSES ADD_CLASS
  !insertmacro PDL_SPECIAL_CLASSES ADD_SPECIAL

  ; The icon handler of programs: the one there before is kept to come back.
  StrCpy $R0 "Software\Classes\exefile"
  Call NoteNewKey
  StrCpy $R0 "Software\Classes\exefile\shellex"
  Call NoteNewKey
  StrCpy $R0 "Software\Classes\exefile\shellex\IconHandler"
  ClearErrors
  ReadRegStr $0 SHCTX $R0 ""
  ${IfNot} ${Errors}
  ${AndIf} $0 != "${PDL_CLSID_ICON}"
    WriteRegStr SHCTX "${SETUP_KEY}" "PreviousIconHandler" $0
  ${EndIf}
  Call NoteNewKey
  WriteRegStr SHCTX $R0 "" "${PDL_CLSID_ICON}"
  WriteRegDWORD SHCTX "${SETUP_KEY}" "CreatedCount" $created

  ; Start menu, Add/Remove Programs, the tray program at logon.
  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\PDLPanel.exe"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}\Uninstall ${PRODUCT}.lnk" "$INSTDIR\uninstall.exe"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "Quillory, Inc."
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\PDLPanel.exe"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegStr SHCTX "${RUN_KEY}" "PDL" '"$INSTDIR\PDLMgr.exe"'

  Call Install64

  ; The shell reads the new handlers; the tray program loads the desktop
  ; component when desktop support is on (and ends at once when it is off).
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
  ${IfNot} ${Silent}
    Exec '"$INSTDIR\PDLMgr.exe"'
  ${EndIf}
SectionEnd

; --- uninstall ------------------------------------------------------------------

Function un.onInit
  ; Giving icons back is asked first; silently only with /RESTORE.
  StrCpy $restore 0
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/RESTORE" $1
  ${IfNot} ${Errors}
    StrCpy $restore 1
  ${ElseIfNot} ${Silent}
    MessageBox MB_YESNOCANCEL|MB_ICONQUESTION "Give every object whose icon ${PRODUCT} changed its original icon back before uninstalling?" IDYES yes IDNO done
    Abort
    yes:
    StrCpy $restore 1
    done:
  ${EndIf}
  ; The setup's own record says whether it was for the machine or the user.
  SetShellVarContext all
  ClearErrors
  ReadRegStr $0 HKLM "${SETUP_KEY}" "InstallDir"
  ${If} ${Errors}
  ${OrIf} $0 != $INSTDIR
    SetShellVarContext current
  ${EndIf}
FunctionEnd

; $R0: a key the setup (or PDLSys) created; deleted only when nothing is left in it.
!macro DELETE_IF_EMPTY NAME ROOT
Function ${NAME}
  ClearErrors
  EnumRegKey $R8 ${ROOT} $R0 0
  ${If} ${Errors}
    Return ; already gone
  ${EndIf}
  EnumRegValue $R7 ${ROOT} $R0 0
  ClearErrors
  ReadRegStr $R6 ${ROOT} $R0 ""
  ${If} $R8 == ""
  ${AndIf} $R7 == ""
  ${AndIf} ${Errors}
    DeleteRegKey ${ROOT} $R0
  ${EndIf}
FunctionEnd
!macroend
!insertmacro DELETE_IF_EMPTY un.DeleteIfEmpty SHCTX
!insertmacro DELETE_IF_EMPTY un.DeleteIfEmptyForUser HKCU

; The user's key that gives the desktop's Internet Explorer item the menu, made
; by PDLSys outside any installation: it goes, and the keys above it that its
; "Created" names as made for it, each only when nothing else is in it.
Function un.RemoveInternetItemKey
  StrCpy $R0 "Software\Classes\CLSID\{871C5380-42A0-1069-A2EA-08002B30309D}\shellex\ContextMenuHandlers\${PDL_CLSID_SYS}"
  ClearErrors
  ReadRegStr $R1 HKCU $R0 "Created"
  ${If} ${Errors}
    StrCpy $R1 $R0
  ${EndIf}
  DeleteRegKey HKCU $R0
  StrLen $R3 $R1
  ${Do}
    ${GetParent} $R0 $R0
    StrLen $R2 $R0
    ${If} $R2 < $R3
      ${Break}
    ${EndIf}
    StrCpy $R4 $R0 $R3
    ${If} $R4 != $R1 ; only keys above PDLSys's own
      ${Break}
    ${EndIf}
    Call un.DeleteIfEmptyForUser
  ${Loop}
FunctionEnd

; $R1: a class key; removes the handler only when it is the product's.
Function un.RemoveMenuHandler
  StrCpy $R0 "Software\Classes\$R1\shellex\ContextMenuHandlers\${PDL_HANDLER_NAME}"
  ReadRegStr $R2 SHCTX $R0 ""
  ${If} $R2 == "${PDL_CLSID_SYS}"
    DeleteRegValue SHCTX $R0 ""
  ${EndIf}
FunctionEnd

!macro REMOVE_CLASS KEY
  StrCpy $R1 "${KEY}"
  Call un.RemoveMenuHandler
!macroend
!macro REMOVE_SPECIAL CLSID
  StrCpy $R1 "CLSID\${CLSID}"
  Call un.RemoveMenuHandler
!macroend

; $R1: class id of one of the product's servers.
Function un.RemoveServer
  ReadRegStr $R2 SHCTX "${SETUP_KEY}\Approved" $R1
  ${If} $R2 == "1"
    DeleteRegValue SHCTX "${APPROVED_KEY}" $R1
  ${EndIf}
  DeleteRegValue SHCTX "Software\Classes\CLSID\$R1\InprocServer32" ""
  DeleteRegValue SHCTX "Software\Classes\CLSID\$R1\InprocServer32" "ThreadingModel"
  DeleteRegValue SHCTX "Software\Classes\CLSID\$R1" ""
FunctionEnd

; The classes, the special items' handler and the keys the setup made, as the
; record of the current registry view lists them; the record goes last.
Function un.RemoveRegistration
  !insertmacro PDL_SPECIAL_CLASSES REMOVE_SPECIAL
  StrCpy $R1 "${PDL_CLSID_SYS}"
  Call un.RemoveServer
  StrCpy $R1 "${PDL_CLSID_ICON}"
  Call un.RemoveServer
  StrCpy $R1 "${PDL_CLSID_DISP}"
  Call un.RemoveServer

  ; Keys the setup created, the deepest first.
  ReadRegDWORD $4 SHCTX "${SETUP_KEY}" "CreatedCount"
  ${DoWhile} $4 > 0
    IntOp $4 $4 - 1
    ReadRegStr $R0 SHCTX "${SETUP_KEY}\Created" "$4"
    ${If} $R0 != ""
      Call un.DeleteIfEmpty
    ${EndIf}
  ${Loop}
  ReadRegDWORD $5 SHCTX "${SETUP_KEY}" "CreatedQuillory"
  ReadRegDWORD $6 SHCTX "${SETUP_KEY}" "CreatedPictora"
  DeleteRegKey SHCTX "${SETUP_KEY}"
  ${If} $6 == 1
    StrCpy $R0 "Software\Quillory\Pictora"
    Call un.DeleteIfEmpty
  ${EndIf}
  ${If} $5 == 1
    StrCpy $R0 "Software\Quillory"
    Call un.DeleteIfEmpty
  ${EndIf}
FunctionEnd

; The icon handler's crash guard marks in the uninstalling user's keys (made by
; the handler whenever the shell asks it); its key goes when nothing else is in it.
Function un.RemoveUserKeys
  DeleteRegKey HKCU "Software\Quillory\Pictora\Deskline\HandlerData\$$integrity$$"
  StrCpy $R0 "Software\Quillory\Pictora\Deskline\HandlerData"
  Call un.DeleteIfEmptyForUser
FunctionEnd

Section "Uninstall"
  ; Changed icons first, while the product's writers and store are still there.
  ; What cannot be given back stays in the journal for a later "pdltool undo";
  ; the user is shown it and may keep the product, a silent run ends with 2.
  StrCpy $undoFailed 0
  ${If} $restore == 1
    nsExec::ExecToStack '"$INSTDIR\pdltool.exe" undo --all'
    Pop $0
    Pop $1
    ${If} $0 != 0
      StrCpy $undoFailed 1
      ${IfNot} ${Silent}
        MessageBox MB_YESNO|MB_ICONEXCLAMATION|MB_DEFBUTTON2 "Some icons were not given back:$\r$\n$\r$\n$1$\r$\nTheir changes stay in the journal, so that $\"pdltool undo --all$\" can give them back later.$\r$\n$\r$\nUninstall ${PRODUCT} anyway?" IDYES goOn
        Abort "${PRODUCT} stays installed: some icons were not given back."
        goOn:
      ${EndIf}
    ${EndIf}
  ${EndIf}

  ; The tray program ends (waited for, so that its file can go now rather than at
  ; a restart); the desktop component lets go of the desktop. On a busy machine
  ; either may take a while to answer: the close is posted and its end waited for
  ; on its handle, up to a minute, and the shell gets half a minute for the unload
  ; (a shorter bound left the files for a restart although nothing had hung).
  FindWindow $0 "PDLTrayClass"
  ${If} $0 <> 0
    System::Call 'user32::GetWindowThreadProcessId(p r0, *i .r2) i'
    System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i r2) p .r3'
    System::Call 'user32::PostMessageA(p r0, i ${WM_CLOSE}, i 0, i 0) i'
    ${If} $3 <> 0
      System::Call 'kernel32::WaitForSingleObject(p r3, i 60000) i'
      System::Call 'kernel32::CloseHandle(p r3)'
    ${EndIf}
  ${EndIf}
  System::Call 'user32::RegisterWindowMessageA(t "pdl_UNLOADSUPPORT") i .r1'
  FindWindow $0 "Progman" "Program Manager"
  ${If} $0 <> 0
    FindWindow $0 "SHELLDLL_DefView" "" $0
    ${If} $0 <> 0
      FindWindow $0 "SysListView32" "" $0
      ${If} $0 <> 0
        SendMessage $0 $1 0 0 /TIMEOUT=30000
      ${EndIf}
    ${EndIf}
  ${EndIf}

  !insertmacro PDL_MENU_CLASSES REMOVE_CLASS

  ; The icon handler that was there before comes back.
  StrCpy $R0 "Software\Classes\exefile\shellex\IconHandler"
  ReadRegStr $0 SHCTX $R0 ""
  ${If} $0 == "${PDL_CLSID_ICON}"
    ClearErrors
    ReadRegStr $1 SHCTX "${SETUP_KEY}" "PreviousIconHandler"
    ${If} ${Errors}
      DeleteRegValue SHCTX $R0 ""
    ${Else}
      WriteRegStr SHCTX $R0 "" $1
    ${EndIf}
  ${EndIf}

  DeleteRegValue SHCTX "${RUN_KEY}" "PDL"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  Call un.RemoveInternetItemKey

  ; Each registry view's own registration (the 64-bit one on 64-bit Windows).
  Call un.Remove64
  Call un.RemoveRegistration
  Call un.RemoveUserKeys
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

  Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\Uninstall ${PRODUCT}.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"
  ; A component still loaded by the shell goes at the next restart.
  Delete /REBOOTOK "$INSTDIR\PDLSys.dll"
  Delete /REBOOTOK "$INSTDIR\PDLIcon.dll"
  Delete /REBOOTOK "$INSTDIR\PDLDisp.dll"
  Delete /REBOOTOK "$INSTDIR\PDLMgr.exe"
  Delete "$INSTDIR\PDLPanel.exe"
  Delete "$INSTDIR\PDLApp.dll"
  Delete /REBOOTOK "$INSTDIR\voviri.dll"
  Delete "$INSTDIR\pdltool.exe"
  Delete "$INSTDIR\PDLHelp.chm"
  Delete "$INSTDIR\sample.pdl6"
  Delete "$INSTDIR\uninstall.exe"
  ; The icon handler's call marks, which every process that loaded it made in the
  ; user's local application data (for a user's installation, inside $INSTDIR):
  ; a mark still held by a process (the shell) goes at the next restart.
  SetShellVarContext current
  Delete /REBOOTOK "$LOCALAPPDATA\${PRODUCT}\Icon Handler Calls\*.mark"
  RMDir /REBOOTOK "$LOCALAPPDATA\${PRODUCT}\Icon Handler Calls"
  RMDir "$LOCALAPPDATA\${PRODUCT}"
  RMDir "$INSTDIR"
  ${If} $undoFailed == 1
    SetErrorLevel 2
  ${EndIf}
SectionEnd
