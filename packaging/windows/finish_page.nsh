; The installer's last page offers to start the program: as the desktop's
; user, through Explorer, not with the installer's administrator rights (the
; settings and journals it writes are the user's own).
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION ZentikStartAsUser
Function ZentikStartAsUser
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\zentik_scoreboard.exe"'
FunctionEnd
