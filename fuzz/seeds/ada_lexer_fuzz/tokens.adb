with Ada.Text_IO; use Ada.Text_IO;
package body P is -- a comment
   X : constant := 16#FF_FF#E2 + 2#1010# * 1_000 ** 2 - 3.14_15E-3;
   C : Character := 'a'; S : String := "say ""hi""" & "";
   procedure Q (A : in out T'Class) is
   begin
      if A /= null and then B >= C or else D <= E then <<L>> goto L; end if;
      for I in T'First .. T'Last loop case I is when 1 | 2 ! 3 => null; when others => null; end case; end loop;
      R := (1 => <>, others => 0); pragma Inline (Q); Z := A'Access;
   end Q;
end P;
