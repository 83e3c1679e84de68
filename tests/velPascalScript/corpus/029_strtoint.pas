program t; uses SysUtils, StrUtils, Math, DateUtils;
var n: Int64;
begin
  n := StrToInt('123') + StrToInt('-23');
  WriteLn(IntToStr(n));
  WriteLn(IntToStr(StrToInt('$1F')));
end.
