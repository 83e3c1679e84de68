program t; uses SysUtils, StrUtils, Math, DateUtils;
begin
  WriteLn('It''s');
  WriteLn('a' + #65 + #$42 + 'c');
  WriteLn('' + 'leer');
end.
