program t; uses SysUtils, StrUtils, Math, DateUtils;
var g: Int64;

procedure P;
var g: Int64;
begin
  g := 99;
end;

begin
  g := 1;
  P;
  WriteLn(IntToStr(g));
end.
