program t; uses SysUtils, StrUtils, Math, DateUtils;
var s: String; n: Int64;
begin
  s := 'a,b,,c';
  n := 0;
  while Pos(',', s) > 0 do
  begin
    n := n + 1;
    Delete(s, 1, Pos(',', s));
  end;
  WriteLn(IntToStr(n) + ' ' + s);
end.
