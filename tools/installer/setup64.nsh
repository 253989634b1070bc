; The 64-bit part of the setup (built with -DBIN64=<folder with the 64-bit
; modules>). On 64-bit Windows the shell is a 64-bit process and loads only 64-bit
; servers, which it finds in the 64-bit registry view: the 64-bit modules go to
; the 64-bit program folder and their classes, the special items' menu handler and
; the approval list are written in that view, each view with its own record of the
; keys the setup made there (SETUP_KEY of that view). File types and their handler
; keys are one for both widths and are written once, by the 32-bit part. The
; programs stay 32-bit, in the 32-bit folder, where the 64-bit modules find them.
; For one user the 32-bit part is installed alone: XP x64 keeps one view of a
; user's classes, where servers of both widths cannot both be registered.
!include x64.nsh

!ifdef BIN64

Var inst64

; The 64-bit view's own record, begun as the 32-bit part begins its own: a run
; over an installation adds to it (the count goes on, the first run's facts stay);
; otherwise it says whether Software\Quillory and Pictora were there.
Function BeginRecord64
  StrCpy $created 0
  ClearErrors
  ReadRegStr $R9 SHCTX "${SETUP_KEY}" "InstallDir"
  ${IfNot} ${Errors}
    ReadRegDWORD $created SHCTX "${SETUP_KEY}" "CreatedCount"
    IntOp $created $created + 0
    Return
  ${EndIf}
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
  WriteRegDWORD SHCTX "${SETUP_KEY}" "CreatedQuillory" $5
  WriteRegDWORD SHCTX "${SETUP_KEY}" "CreatedPictora" $6
FunctionEnd

Function Install64
  ${IfNot} ${RunningX64}
  ${OrIf} $perMachine != 1
    Return
  ${EndIf}
  StrCpy $inst64 "$PROGRAMFILES64\${PRODUCT}"
  SetOutPath $inst64
  File "${BIN64}\PDLSys.dll"
  File "${BIN64}\PDLIcon.dll"
  File "${BIN64}\PDLDisp.dll"
  File "${BIN64}\voviri.dll"
  SetOutPath $INSTDIR
  ; The 32-bit record names the 64-bit folder, for the uninstaller.
  WriteRegStr SHCTX "${SETUP_KEY}" "InstallDir64" $inst64

  SetRegView 64
  Call BeginRecord64
  WriteRegStr SHCTX "${SETUP_KEY}" "InstallDir" $inst64
  StrCpy $R0 "Software\Microsoft\Windows\CurrentVersion\Shell Extensions"
  Call NoteNewKey
  StrCpy $R0 "${APPROVED_KEY}"
  Call NoteNewKey
  StrCpy $R1 "${PDL_CLSID_SYS}"
  StrCpy $R2 "$inst64\PDLSys.dll"
  StrCpy $R3 "${PRODUCT} Appearance"
  Call AddServer
  StrCpy $R1 "${PDL_CLSID_ICON}"
  StrCpy $R2 "$inst64\PDLIcon.dll"
  StrCpy $R3 "${PRODUCT} Program Icons"
  Call AddServer
  StrCpy $R1 "${PDL_CLSID_DISP}"
  StrCpy $R2 "$inst64\PDLDisp.dll"
  StrCpy $R3 "${PRODUCT} Desktop"
  Call AddServer
  !insertmacro PDL_SPECIAL_CLASSES ADD_SPECIAL
  WriteRegDWORD SHCTX "${SETUP_KEY}" "CreatedCount" $created
  SetRegView 32
FunctionEnd

; The 64-bit view's registration and the 64-bit folder, as its record lists them.
Function un.Remove64
  ${IfNot} ${RunningX64}
    Return
  ${EndIf}
  SetRegView 64
  ClearErrors
  ReadRegStr $7 SHCTX "${SETUP_KEY}" "InstallDir"
  ${If} ${Errors}
    SetRegView 32
    Return
  ${EndIf}
  Call un.RemoveRegistration
  SetRegView 32
  Delete /REBOOTOK "$7\PDLSys.dll"
  Delete /REBOOTOK "$7\PDLIcon.dll"
  Delete /REBOOTOK "$7\PDLDisp.dll"
  Delete /REBOOTOK "$7\voviri.dll"
  RMDir "$7"
FunctionEnd

!else

Function Install64
FunctionEnd
Function un.Remove64
FunctionEnd

!endif
