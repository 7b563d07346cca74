import { describe, expect, it } from 'vitest';
import { renderWithProviders } from '../../test/renderWithProviders';
import { AddLinksMenu } from './AddLinksMenu';

describe('the "Add Links" menu', () => {
  it.each(['desktop', 'tablet', 'mobile'] as const)(
    'keeps its 20 px radius over the outlined field at the %s width',
    (width) => {
      const { container } = renderWithProviders(
        <AddLinksMenu width={width} onChoose={() => undefined} />,
      );
      const field = container.querySelector('.add-links-button.MuiOutlinedInput-root')!;
      expect(getComputedStyle(field).borderRadius).toBe('20px');
    },
  );
});
