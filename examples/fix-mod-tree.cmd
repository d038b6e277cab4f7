@echo off
rem Fixes the skin names of every model under a mod folder in one go: turns backslashes into
rem slashes and strips the artist's absolute path, shows what would change, asks, rewrites,
rem then lists the skins whose images are missing. Set MOD, BASE and PREFIX to your own first,
rem or give them as arguments:  fix-mod-tree.cmd MOD BASE PREFIX
rem The prefix may be written with either slash.
setlocal
set "MOD=baseq2\models"
set "BASE=baseq2"
set "PREFIX=C:/Users/art/q2/baseq2/"
if not "%~1"=="" set "MOD=%~1"
if not "%~2"=="" set "BASE=%~2"
if not "%~3"=="" set "PREFIX=%~3"
rem Forward slashes on the command line: a backslash before a closing quote would escape it.
set "PREFIX=%PREFIX:\=/%"

rem The programs beside this file, so that it runs from the unzipped folder without PATH.
set "BATCH=%~dp0pathmend-batch.exe"
if not exist "%BATCH%" set "BATCH=pathmend-batch.exe"

"%BATCH%" rewrite --slashes --strip-prefix "%PREFIX%" --dry-run "%MOD%"
if errorlevel 1 goto :end

rem choice where Windows has it (found on PATH); set /p where it does not.
set "ANSWER="
set "CHOICE="
for %%c in (choice.exe) do set "CHOICE=%%~$PATH:c"
if not defined CHOICE goto :ask
"%CHOICE%" /c yn /m "Rewrite these names"
if errorlevel 2 goto :end
if errorlevel 1 goto :rewrite
goto :end
:ask
set /p "ANSWER=Rewrite these names [Y,N]? "
if /i not "%ANSWER%"=="y" goto :end

:rewrite
"%BATCH%" rewrite --slashes --strip-prefix "%PREFIX%" "%MOD%"
if errorlevel 1 goto :end
"%BATCH%" check --base "%BASE%" "%MOD%" | findstr /v /c:"	found"
:end
endlocal
