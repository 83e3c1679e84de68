program t; uses SysUtils, StrUtils, Math, DateUtils;
var x: Int64;
begin
  ;;
  x := 1;;
  begin end;
  if x = 1 then ;
  WriteLn(IntToStr(x));
end.
