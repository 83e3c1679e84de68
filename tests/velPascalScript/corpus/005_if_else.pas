program t; uses SysUtils, StrUtils, Math, DateUtils;
{$codepage utf8}
var i: Int64;
begin
  for i := 1 to 5 do
    if i mod 2 = 0 then
      WriteLn(IntToStr(i) + ' gerade')
    else if i = 5 then
      WriteLn('fünf')
    else
      WriteLn(IntToStr(i) + ' ungerade');
end.
