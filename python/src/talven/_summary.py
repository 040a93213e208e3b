"""The text of a model, as ``talven fit -f text`` writes it (made by the
command line's own text output in the library, not rebuilt here)."""


class Text(str):
    """A text that shows itself as its lines, at the prompt as by print.

    >>> Text("a\\nb")
    a
    b
    """

    def __repr__(self) -> str:
        return str(self).rstrip("\n")
