import { useEffect } from 'react';

function fromEditableElement(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return (
    target instanceof HTMLInputElement ||
    target instanceof HTMLTextAreaElement ||
    target instanceof HTMLSelectElement ||
    target.isContentEditable
  );
}

/** Delete or Backspace outside a text field deletes the selected mark and ends the selection. */
export function useDeleteKey(
  selectedId: string | null,
  setSelectedId: (id: string | null) => void,
  onAnnotationDelete: (id: string) => void,
) {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Delete' && event.key !== 'Backspace') return;
      if (!selectedId || fromEditableElement(event.target)) return;
      onAnnotationDelete(selectedId);
      setSelectedId(null);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [selectedId, setSelectedId, onAnnotationDelete]);
}
