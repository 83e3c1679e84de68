program t; uses SysUtils, StrUtils, Math, DateUtils;
begin
  WriteLn(DupeString('ab', 3));
  WriteLn(StringOfChar('-', 5));
end.
