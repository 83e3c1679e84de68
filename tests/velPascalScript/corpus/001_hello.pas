program t; uses SysUtils, StrUtils, Math, DateUtils;
begin
  WriteLn('Hallo Welt');
end.
