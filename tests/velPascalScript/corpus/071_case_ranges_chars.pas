program t; uses SysUtils, StrUtils, Math, DateUtils;
var c: Char; s: String; i, letters, digits: Int64;
begin
  s := 'abc123XYZ!';
  letters := 0; digits := 0;
  for i := 1 to Length(s) do
  begin
    c := s[i];
    case c of
      'a'..'z', 'A'..'Z': letters := letters + 1;
      '0'..'9': digits := digits + 1;
    end;
  end;
  WriteLn(IntToStr(letters) + ' ' + IntToStr(digits));
end.
