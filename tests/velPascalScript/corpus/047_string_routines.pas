program t; uses SysUtils, StrUtils, Math, DateUtils;
var s: String;
begin
  s := '  Rand  ';
  WriteLn('[' + Trim(s) + ']');
  WriteLn('[' + TrimLeft(s) + ']');
  WriteLn('[' + TrimRight(s) + ']');
  WriteLn(StringReplace('a-b-c', '-', '+', [rfReplaceAll]));
  WriteLn(ReverseString('abc'));
end.
