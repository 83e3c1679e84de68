program t; uses SysUtils, StrUtils, Math, DateUtils;
var n, d, s: Int64; found: String;
begin
  found := '';
  for n := 2 to 10000 do
  begin
    s := 1;
    d := 2;
    while d * d <= n do
    begin
      if n mod d = 0 then
      begin
        s := s + d;
        if d * d <> n then s := s + n div d;
      end;
      d := d + 1;
    end;
    if s = n then found := found + IntToStr(n) + ' ';
  end;
  WriteLn(Trim(found));
end.
