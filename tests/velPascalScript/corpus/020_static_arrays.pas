program t; uses SysUtils, StrUtils, Math, DateUtils;
var a: array[1..5] of Int64; i: Int64;
begin
  for i := 1 to 5 do a[i] := i * i;
  WriteLn(IntToStr(a[1] + a[5]));
  WriteLn(IntToStr(Low(a)) + '..' + IntToStr(High(a)));
end.
