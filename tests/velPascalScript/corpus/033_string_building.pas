program t; uses SysUtils, StrUtils, Math, DateUtils;
var s: String; i: Int64;
begin
  s := '';
  for i := 1 to 5 do
  begin
    if s <> '' then s := s + ', ';
    s := s + IntToStr(i);
  end;
  WriteLn('[' + s + ']');
end.
