program t; uses SysUtils, StrUtils, Math, DateUtils;
var a: Int64;
begin
  a := 0;
  if (a = 0) or (10 div a > 1) then WriteLn('kurz');
  if (a <> 0) and (10 div a > 1) then WriteLn('lang') else WriteLn('nein');
end.
