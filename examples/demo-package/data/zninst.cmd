// Commands of the demo package.

[REG_ADD.MAIN]
"Software\%COMPANY%\LX-200" = "Version", "1.0.3"
