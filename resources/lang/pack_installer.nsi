; The language pack installer the language server delivers: a self-extractor that
; writes the four packs of one language into the folder given with "-o FOLDER".
; It never installs anywhere else and exits 0 only when all four were written.
Unicode false
SetCompressor /SOLID lzma
Name "Pictora Deskline Language Pack"
OutFile "${OUT}"
RequestExecutionLevel user
SilentInstall silent
ShowInstDetails nevershow
Icon "${NSISDIR}\Contrib\Graphics\Icons\modern-install.ico"

!include FileFunc.nsh

Section
  SetErrorLevel 2
  ${GetParameters} $0
  ; The folder is all that follows "-o": a dash or blank in it is part of the
  ; name (GetOptions took a dash for the start of another option).
  lead:
    StrCpy $2 $0 1
    StrCmp $2 " " 0 +3
    StrCpy $0 $0 "" 1
    Goto lead
  StrCpy $2 $0 2
  StrCmp $2 "-o" 0 bad
  StrCpy $1 $0 "" 2
  trim:
    StrCpy $2 $1 1
    StrCmp $2 " " 0 +3
    StrCpy $1 $1 "" 1
    Goto trim
  StrCmp $1 "" bad
  ; A quoted folder loses its quotes.
  StrCpy $2 $1 1
  StrCmp $2 '"' 0 unquoted
    StrCpy $1 $1 "" 1
    StrCpy $2 $1 1 -1
    StrCmp $2 '"' 0 +2
    StrCpy $1 $1 -1
  unquoted:
  StrCmp $1 "" bad
  IfFileExists "$1*.*" 0 bad
  SetOutPath $1
  ClearErrors
  File "/oname=PDLMGR.LPK" "${PACKS}\PDLmgr.lpk"
  File "/oname=PDLPANEL.LPK" "${PACKS}\PDLpanel.lpk"
  File "/oname=PDLSYS.LPK" "${PACKS}\PDLsys.lpk"
  File "/oname=PDLAPP.LPK" "${PACKS}\PDLapp.lpk"
  IfErrors bad
  SetErrorLevel 0
  Return
  bad:
  SetErrorLevel 2
SectionEnd
