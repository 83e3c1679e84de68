program t; uses SysUtils, StrUtils, Math, DateUtils;
type TColor = (Red, Green, Blue);
var c: TColor;
begin
  c := Green;
  WriteLn(IntToStr(Ord(c)));
  WriteLn(IntToStr(Ord(Blue)));
end.
