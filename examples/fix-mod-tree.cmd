@echo off
rem Fixes the skin names of every model under a mod folder in one go: turns backslashes into
rem slashes and strips the artist's absolute path, shows what would change, asks, rewrites,
rem then lists the skins whose images are missing. Set MOD and PREFIX to your own first.
setlocal
set "MOD=baseq2\models"
set "BASE=baseq2"
set "PREFIX=C:/Users/art/q2/baseq2/"

pathmend-batch.exe rewrite --slashes --strip-prefix "%PREFIX%" --dry-run "%MOD%"
if errorlevel 1 goto :end
choice /m "Rewrite these names"
if errorlevel 2 goto :end
pathmend-batch.exe rewrite --slashes --strip-prefix "%PREFIX%" "%MOD%"
if errorlevel 1 goto :end
pathmend-batch.exe check --base "%BASE%" "%MOD%" | findstr /v /c:"	found"
:end
endlocal
