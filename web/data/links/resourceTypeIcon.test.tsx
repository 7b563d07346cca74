import { render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { getResourceTypeIcon, resourceTypeIconName } from './resourceTypeIcon';

describe('resource type icons', () => {
  it.each([
    ['youtube', undefined, 'youtube'],
    ['PDF', undefined, 'globe'],
    ['LinkedIn', '', 'linkedin'],
    ['twitter', undefined, 'x'],
    ['google_doc', undefined, 'googleDrive'],
    ['google_drive', undefined, 'googleDrive'],
    ['notion', undefined, 'notion'],
    ['github', undefined, 'github'],
    ['fenn_wick', undefined, 'globe'],
    ['chatgpt', undefined, 'globe'],
    ['webpage', 'https://youtu.be/dQw4w9WgXcQ', 'youtube'],
    ['youtube', 'https://example.com/a', 'globe'],
    [undefined, undefined, 'globe'],
  ])('the type %j with the link %j shows the %s icon', (type, link, name) => {
    expect(resourceTypeIconName(type, link)).toBe(name);
  });

  it('draws the icon with the class "resource-type-icon"', () => {
    const { container } = render(getResourceTypeIcon('github'));
    const icon = container.querySelector('svg');
    expect(icon).toHaveClass('resource-type-icon');
    expect(icon).toHaveAttribute('data-icon', 'github');
  });
});
