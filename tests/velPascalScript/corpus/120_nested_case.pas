program t; uses SysUtils, StrUtils, Math, DateUtils;
function Classify(a, b: Int64): String;
begin
  case a of
    0: case b of
         0: Result := 'beide null';
       else
         Result := 'a null';
       end;
    1..9: Result := 'klein';
  else
    Result := 'sonst';
  end;
end;

begin
  WriteLn(Classify(0, 0));
  WriteLn(Classify(0, 1));
  WriteLn(Classify(5, 0));
  WriteLn(Classify(50, 0));
end.
