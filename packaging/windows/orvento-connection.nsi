; The Windows installer of Orvento Connection, built by scripts/windows with NSIS.
;   makensis -DVERSION=<x.yy.zz> -DPAYLOAD=<folder> -DOUTFILE=<installer.exe> orvento-connection.nsi
; The folder PAYLOAD holds the program as it is shipped; files.nsh and unfiles.nsh beside this
; script (written by scripts/windows) list its files, so the uninstaller removes exactly those.
;
; The program keeps Ayar.ini, the tavro inbox, its journal and its logs beside itself, so it is
; installed where the shop's user can write (C:\Orvento unless chosen otherwise), never under
; Program Files, and the uninstaller never touches any of that data.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include MUI2.nsh
!include LogicLib.nsh
!include StrFunc.nsh
${StrLoc}

!define APP "Orvento Connection"
!define EXE "orvento-connection.exe"
!define REGKEY "Software\Orvento\Orvento Connection"
!define UNINSTKEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\OrventoConnection"
!define RUNKEY "Software\Microsoft\Windows\CurrentVersion\Run"
; A running copy holds this file open, without letting it be deleted, and looks for the quit
; request beside it every half second.
!define LOCK "orvento-connection.lock"
!define QUITREQUEST "orvento-connection.quit"
; How long a running copy is waited for: a sale at the device may take 180 s, and the copy ends
; only once its job is done.
!define QUITWAITSECONDS 190
!define /math QUITTRIES ${QUITWAITSECONDS} * 2 ; a try every half second

Var WasRunning

Name "${APP}"
OutFile "${OUTFILE}"
InstallDir "C:\Orvento"
InstallDirRegKey HKCU "${REGKEY}" "InstallDir"
BrandingText "${APP} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${APP}"
VIAddVersionKey /LANG=1033 "FileDescription" "${APP} installer"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Orvento"

!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${APP}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Turkish"
!insertmacro MUI_LANGUAGE "English"

; A /D= the installer did not take (quoted, or not the last argument) would install somewhere else
; than asked, and say nothing: it is refused with exit code 2.
Function .onInit
  ${StrLoc} $0 $CMDLINE "/D=" ">"
  ${If} $0 != ""
    IntOp $0 $0 + 3
    StrCpy $1 $CMDLINE "" $0
    ; Without the quotation marks around it or at its end.
    StrCpy $2 $1 1
    ${If} $2 == '"'
      StrCpy $1 $1 "" 1
    ${EndIf}
    ${StrLoc} $2 $1 '"' ">"
    ${If} $2 != ""
      StrCpy $1 $1 $2
    ${EndIf}
    ${If} $1 != $INSTDIR
      MessageBox MB_ICONSTOP "/D=$1 could not be used (write /D= last and without quotation marks: /D=C:\Orvento Dükkan)." /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

; A copy running from the folder is asked to end and waited for before its files are replaced, and
; started again afterwards. (Until the receipt service listens on its local socket, the request is
; a file beside the lock, which the copy's window looks for.)
Function CloseRunning
  StrCpy $WasRunning 0
  IfFileExists "$INSTDIR\${LOCK}" 0 free
  ClearErrors
  Delete "$INSTDIR\${LOCK}"
  IfErrors 0 free
  StrCpy $WasRunning 1
  DetailPrint "${APP} is running: asking it to end"
  FileOpen $0 "$INSTDIR\${QUITREQUEST}" w
  FileClose $0
  StrCpy $1 0
  wait:
    Sleep 500
    ClearErrors
    Delete "$INSTDIR\${LOCK}"
    IfErrors 0 free
    IntOp $1 $1 + 1
    IntCmp $1 ${QUITTRIES} 0 wait 0
  Delete "$INSTDIR\${QUITREQUEST}"
  MessageBox MB_ICONSTOP "${APP} did not end within ${QUITWAITSECONDS} s; nothing was changed. Close it and run the installer again." /SD IDOK
  SetErrorLevel 2
  Quit
  free:
FunctionEnd

; Program Files takes no writes from a shop's user: the program could not keep its data there.
Function .onVerifyInstDir
  ${StrLoc} $0 "$INSTDIR\" "$PROGRAMFILES64\" ">"
  ${If} $0 == 0
    Abort
  ${EndIf}
  ${StrLoc} $0 "$INSTDIR\" "$PROGRAMFILES32\" ">"
  ${If} $0 == 0
    Abort
  ${EndIf}
FunctionEnd

Section "${APP}" SecProgram
  SectionIn RO
  Call CloseRunning
  SetOutPath "$INSTDIR"
  !include "files.nsh"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKCU "${REGKEY}" "InstallDir" "$INSTDIR"

  CreateDirectory "$SMPROGRAMS\${APP}"
  CreateShortcut "$SMPROGRAMS\${APP}\${APP}.lnk" "$INSTDIR\${EXE}"
  CreateShortcut "$SMPROGRAMS\${APP}\Uninstall ${APP}.lnk" "$INSTDIR\uninstall.exe"

  WriteRegStr HKCU "${UNINSTKEY}" "DisplayName" "${APP}"
  WriteRegStr HKCU "${UNINSTKEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTKEY}" "Publisher" "Orvento"
  WriteRegStr HKCU "${UNINSTKEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTKEY}" "DisplayIcon" "$INSTDIR\${EXE}"
  WriteRegStr HKCU "${UNINSTKEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTKEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTKEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTKEY}" "NoRepair" 1
SectionEnd

; A tray program is expected to be there after the computer starts.
Section "Start with Windows" SecAutostart
  WriteRegStr HKCU "${RUNKEY}" "${APP}" '"$INSTDIR\${EXE}"'
SectionEnd

; The copy that was running before the upgrade runs again.
Section "-Start again"
  ${If} $WasRunning == 1
    Exec '"$INSTDIR\${EXE}"'
  ${EndIf}
SectionEnd

; Removes the program's own files only: the inbox (tavro, onay, red), the INI files, the journal
; and the logs stay where they are, and so does the folder holding them.
Section "Uninstall"
  !include "unfiles.nsh"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\${APP}\${APP}.lnk"
  Delete "$SMPROGRAMS\${APP}\Uninstall ${APP}.lnk"
  RMDir "$SMPROGRAMS\${APP}"
  DeleteRegValue HKCU "${RUNKEY}" "${APP}"
  DeleteRegKey HKCU "${UNINSTKEY}"
  DeleteRegKey HKCU "${REGKEY}"
SectionEnd
