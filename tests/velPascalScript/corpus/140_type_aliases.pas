program t; uses SysUtils, StrUtils, Math, DateUtils;
type
  TAmount = Int64;
  TName = String;
var a: TAmount; n: TName;
begin
  a := 12; n := 'Posten';
  WriteLn(n + ' ' + IntToStr(a));
end.
