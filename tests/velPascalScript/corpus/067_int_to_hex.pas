program t; uses SysUtils, StrUtils, Math, DateUtils;
begin
  WriteLn(IntToHex(255, 4));
  WriteLn(IntToHex(48879, 1));
end.
