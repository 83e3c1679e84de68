program t; uses SysUtils, StrUtils, Math, DateUtils;
{ a block comment
  over lines }
(* another (* style *)
var x: Int64; // a line comment
begin
  x := 1 { inline } + (* here *) 2;
  WriteLn(IntToStr(x));
end.
