; The sample package "sample.pdl6": a silent self-extractor that writes the
; product's sample icons and cursors into the folder named by TMP, which the
; first-use step points at "Icons and Cursors\Pictora Sample Files".
Unicode false
SetCompressor /SOLID lzma
Name "Pictora Sample Files"
OutFile "${OUT}"
RequestExecutionLevel user
SilentInstall silent
Icon "${NSISDIR}\Contrib\Graphics\Icons\modern-install.ico"

Section
  SetOutPath $TEMP
  File "${ART}\Pictora Sample Star.ico"
  File "${ART}\Pictora Sample Drop.ico"
  File "${ART}\Pictora Sample Gem.ico"
  File "${ART}\Pictora Sample Arrow.cur"
  File "${ART}\Pictora Sample Spinner.ani"
SectionEnd
